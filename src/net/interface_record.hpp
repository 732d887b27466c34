#pragma once
// One host network interface as clients see it, and its compact JSON text.
// Plain values; the writers are thread-safe as long as each call has its own buffer.
#include <optional>
#include <string>
#include <vector>

#include "util/json_writer.hpp"

namespace vlz::net {

struct InterfaceRecord {
  std::string name;               // exactly as the host reports it
  std::optional<std::string> ip;  // first IPv4 address, dotted quad
  std::optional<std::string>
      mac;  // lower-case hex bytes joined by ":"; "" for a zero-length address
  bool is_up = true;  // the interface is up and its link carries traffic
  bool is_loopback = false;

  bool operator==(const InterfaceRecord&) const = default;
};

// {"name":...,"ip":...,"mac":...,"is_up":...,"is_loopback":...}; absent values as null.
void write_interface_record(json::Writer& writer, const InterfaceRecord& record);
// An array of records in list order; `[]` when empty.
void write_interface_list(json::Writer& writer, const std::vector<InterfaceRecord>& records);

// The same texts appended to a buffer, for callers that do not hold a writer.
void interface_record_json(std::string& buffer, const InterfaceRecord& record);
void interface_list_json(std::string& buffer, const std::vector<InterfaceRecord>& records);

}  // namespace vlz::net
