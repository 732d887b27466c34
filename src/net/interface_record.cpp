/*
 * Emits interface records through a json::Writer. The buffer functions wrap a writer around the
 * caller's buffer and delegate to the writer forms, so both give the same text.
 */
#include "net/interface_record.hpp"

namespace vlz::net {

void write_interface_record(json::Writer& writer, const InterfaceRecord& record) {
  writer.begin_object();
  writer.member("name", record.name);
  // optional_string writes null for an absent address.
  writer.key("ip").optional_string(record.ip);
  writer.key("mac").optional_string(record.mac);
  writer.member("is_up", record.is_up);
  writer.member("is_loopback", record.is_loopback);
  writer.end_object();
}

void write_interface_list(json::Writer& writer, const std::vector<InterfaceRecord>& records) {
  writer.begin_array();
  // Records are written in vector order, unsorted; an empty vector gives [].
  for (const auto& record : records) write_interface_record(writer, record);
  writer.end_array();
}

void interface_record_json(std::string& buffer, const InterfaceRecord& record) {
  json::Writer writer(buffer);
  write_interface_record(writer, record);
}

void interface_list_json(std::string& buffer, const std::vector<InterfaceRecord>& records) {
  json::Writer writer(buffer);
  write_interface_list(writer, records);
}

}  // namespace vlz::net
