#pragma once
// The product's identity and the settings of its one window, fixed when the program is built.
// Compile-time constants; any thread.
#include <string_view>

namespace vlz::desktop {

struct AppIdentity {
  std::string_view product_name;
  std::string_view product_version;
  std::string_view app_identifier;
  std::string_view product_description;
  std::string_view package_name;
};

inline constexpr AppIdentity kAppIdentity{
    .product_name = "VL Zaderivezu",
    .product_version = "1.0.0",
    .app_identifier = "com.veltran.zaderivezu",
    .product_description = "VL Zaderivezu \u2014 Discover, control and monitor VELTRAN devices on your network",
    .package_name = "vl-zaderivezu",
};

// Sizes are logical pixels of the window's inner area.
struct WindowSettings {
  std::string_view title;
  double width;
  double height;
  double min_width;
  double min_height;
};

inline constexpr WindowSettings kMainWindow{
    .title = "VL Zaderivezu",
    .width = 1400,
    .height = 800,
    .min_width = 1340,
    .min_height = 600,
};

}  // namespace vlz::desktop
