// config.json as the program reads it: any bytes must give a configuration or a reader error,
// and a configuration must survive a save and a load unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/config_file.hpp"
#include "util/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vlz::unicode::is_valid_utf8(text)) return 0;  // the loader refuses such files before parsing
  auto config = vlz::config::parse_config(text);
  if (!config) {
    if (config.error().text().empty()) std::abort();
    return 0;
  }
  auto again = vlz::config::parse_config(vlz::config::config_text(*config));
  if (!again || !(*again == *config)) std::abort();
  return 0;
}
