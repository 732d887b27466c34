/*
 * Checks decode_window_icon, which turns PNG bytes into a width, a height and a row-major RGBA
 * buffer. It also checks that the front end's favicon reaches build_app_context as the window
 * icon. RGB input gains an alpha of 255 per pixel, and transparent pixels keep their colours.
 * Input that is empty, not a PNG, or cut short is refused with an error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "desktop/app_context.hpp"
#include "desktop/favicon_png.hpp"
#include "desktop/window_icon.hpp"

namespace vlz::desktop {
namespace {

// Reinterprets the text's chars as bytes without copying, so the span is valid only while the text
// is.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// 3×2 pixels, RGBA, with half-transparent and fully transparent pixels whose colours must survive
// (straight alpha, not premultiplied).
constexpr std::string_view kRgbaPng{
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02\x08\x06\x00"
    "\x00\x00\x9d\x74\x66\x1a\x00\x00\x00\x1e\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x08\x1b\x40\x14\x03"
    "\x97\x88\x9c\x86\x91\x8d\x5b\x40\x54\x4a\x5e\x05\x00\x69\x00\x07\x89\x6a\x3b\x0e\x03\x00\x00\x00\x00\x49\x45"
    "\x4e\x44\xae\x42\x60\x82",
    87};
// The same size without an alpha channel.
constexpr std::string_view kRgbPng{
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02\x08\x02\x00"
    "\x00\x00\x12\x16\xf1\x4d\x00\x00\x00\x17\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xc0\x00\xc1\x8c\x4c\xcc\x2c"
    "\xac\x6c\xec\x1c\x9c\x00\x2d\x8c\x03\x2b\xd7\x89\x3f\x2c\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    80};

TEST(WindowIcon, KeepsStraightAlphaRowsTopToBottom) {
  auto icon = decode_window_icon(bytes(kRgbaPng));
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 3);
  EXPECT_EQ(icon->height, 2);
  // Four bytes per pixel, top row first. The second pixel keeps full green at alpha 128 and the
  // third keeps full blue at alpha 0, values that premultiplied output would have scaled down or
  // zeroed.
  const std::vector<std::uint8_t> expected{255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
                                           10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
  EXPECT_EQ(icon->rgba, expected);
}

TEST(WindowIcon, AddsAnOpaqueAlphaChannelToRgbImages) {
  auto icon = decode_window_icon(bytes(kRgbPng));
  ASSERT_TRUE(icon) << icon.error();
  const std::vector<std::uint8_t> expected{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                           1,   2, 3, 255, 4, 5,   6, 255, 7, 8, 9,   255};
  EXPECT_EQ(icon->rgba, expected);
}

TEST(WindowIcon, RefusesWhatIsNotAWholePng) {
  const std::string_view cases[] = {
      "",
      "GIF89a not a png",
      kRgbaPng.substr(0, 40),  // cut inside the image data
  };
  for (auto png : cases) {
    auto icon = decode_window_icon(bytes(png));
    EXPECT_FALSE(icon) << "accepted " << png.size() << " bytes";
  }
}

TEST(WindowIcon, TheFrontEndFaviconIsA32By32RgbaIcon) {
  ASSERT_FALSE(favicon_png().empty());
  auto context = build_app_context();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->window_icon.width, 32);
  EXPECT_EQ(context->window_icon.height, 32);
  // 32 × 32 pixels × 4 bytes gives 4096.
  EXPECT_EQ(context->window_icon.rgba.size(), 4096u);
  EXPECT_EQ(context->identity.app_identifier, "com.veltran.zaderivezu");
}

}  // namespace
}  // namespace vlz::desktop
