// Arbitrary bytes as a received datagram: decode (with the trace events recorded), and write the
// JSON of whatever decoded, which must read back as valid JSON.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "log/log.hpp"
#include "protocol/monitoring.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vlz::log::ScopedCapture capture("trace");
  const auto parsed = vlz::protocol::parse_monitoring(std::span<const std::uint8_t>(data, size));
  if (parsed) {
    std::string text;
    vlz::json::Writer writer(text);
    vlz::protocol::monitoring_record_json(writer, parsed->record);
    if (!nlohmann::json::accept(text)) __builtin_trap();
  }
  return 0;
}
