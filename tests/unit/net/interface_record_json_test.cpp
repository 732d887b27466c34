/*
 * Checks the compact JSON written for interface records. Absent ip or mac becomes null, while an
 * empty mac stays an empty string. Names are escaped, and lists come out in input order, appended
 * to the existing text. The writer-level functions nest inside an enclosing object.
 */
#include <gtest/gtest.h>

#include "net/interface_record.hpp"

namespace vlz::net {
namespace {

const InterfaceRecord kBare{
    .name = "eth0", .ip = std::nullopt, .mac = std::nullopt, .is_up = true, .is_loopback = false};
const InterfaceRecord kFull{.name = "wlan0",
                            .ip = "192.168.1.20",
                            .mac = "00:1a:2b:3c:4d:5e",
                            .is_up = true,
                            .is_loopback = false};

TEST(InterfaceRecordJson, AbsentAddressesAreNull) {
  std::string out;
  interface_record_json(out, kBare);
  EXPECT_EQ(out, R"({"name":"eth0","ip":null,"mac":null,"is_up":true,"is_loopback":false})");
}

TEST(InterfaceRecordJson, EmptyMacStaysAStringAndNamesAreEscaped) {
  std::string out;
  // The name holds a quote and a backslash, which must come out escaped as \" and \\.
  interface_record_json(
      out, {.name = "br\"0\\", .ip = "10.0.0.1", .mac = "", .is_up = true, .is_loopback = true});
  EXPECT_EQ(out, R"({"name":"br\"0\\","ip":"10.0.0.1","mac":"","is_up":true,"is_loopback":true})");
}

TEST(InterfaceRecordJson, ListIsACompactArrayInOrder) {
  // Starting out with text shows that the list functions append to out rather than replace it.
  std::string out = "prefix:";
  interface_list_json(out, {kFull, kBare});
  EXPECT_EQ(out, R"(prefix:[{"name":"wlan0","ip":"192.168.1.20","mac":"00:1a:2b:3c:4d:5e",)"
                 R"("is_up":true,"is_loopback":false},)"
                 R"({"name":"eth0","ip":null,"mac":null,"is_up":true,"is_loopback":false}])");
}

TEST(InterfaceRecordJson, EmptyListIsEmptyArray) {
  std::string out;
  interface_list_json(out, {});
  EXPECT_EQ(out, "[]");
}

// Records embedded in a larger message take part in the message's member separators.
TEST(InterfaceRecordJson, WritesInsideAnEnclosingObject) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object().key("payload");
  write_interface_list(writer, {kBare});
  // The comma before "active" comes from the shared writer, which tracks that a member was already
  // written.
  writer.key("active");
  write_interface_record(writer, kBare);
  writer.end_object();
  EXPECT_EQ(out,
            R"({"payload":[{"name":"eth0","ip":null,"mac":null,"is_up":true,"is_loopback":false}],)"
            R"("active":{"name":"eth0","ip":null,"mac":null,"is_up":true,"is_loopback":false}})");
}

}  // namespace
}  // namespace vlz::net
