#pragma once
// DNS-SD instance names of the devices: "<model>-<six hex digits>._veltran._udp.local.".
// Pure functions apart from one DEBUG log event; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/product.hpp"

namespace vlz::protocol {

struct ParsedInstanceName {
  std::string instance_label;        // the full name without "." + service type
  std::optional<std::string> model;  // before the first "-", as written; absent without the shape
  Product product;
  std::uint64_t channels = 0;

  bool operator==(const ParsedInstanceName&) const = default;
};

// Never fails. Texts are taken as bytes: a name that is not valid UTF-8 keeps its bytes in the
// label and model. Logs DEBUG "Parsed mDNS instance name" under vl_zaderivezu::protocol.
ParsedInstanceName parse_instance_name(std::string_view full_name);

// Upper-cases the model with the full Unicode mapping and compares it with the known tokens.
Product product_from_model(std::string_view model);

}  // namespace vlz::protocol
