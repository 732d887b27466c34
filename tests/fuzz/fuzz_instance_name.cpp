// Arbitrary bytes as a resolved service's full instance name, with the debug event recorded.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "log/log.hpp"
#include "protocol/instance_name.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vlz::log::ScopedCapture capture("trace");
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto parsed = vlz::protocol::parse_instance_name(name);
  // The label is a prefix of the name, the model a prefix of the label.
  if (name.substr(0, parsed.instance_label.size()) != parsed.instance_label) __builtin_trap();
  if (parsed.model && parsed.instance_label.substr(0, parsed.model->size()) != *parsed.model) __builtin_trap();
  if (parsed.channels != vlz::protocol::channel_count(parsed.product)) __builtin_trap();
  std::string json;
  vlz::json::Writer writer(json);
  vlz::protocol::product_json(writer, parsed.product);
  if (!nlohmann::json::accept(json)) __builtin_trap();
  return 0;
}
