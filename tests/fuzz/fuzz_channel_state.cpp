// The channel strip a client sends with set_channel: any JSON must give a ChannelState or an
// error, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "wire/channel_state_reader.hpp"
#include "util/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = vlz::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  auto channel = vlz::wire::read_channel_state(*doc);
  if (!channel && channel.error().message().empty()) std::abort();
  return 0;
}
