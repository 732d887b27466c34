/*
 * Checks the JSON text that monitoring_record_json writes for a MonitoringRecord. One test parses
 * a datagram with every field set to a distinct value and compares the compact output byte for
 * byte, which fixes both member order and each field's rendering. Another fills every field with
 * its widest rendering and checks the total length. The last writes the record as a nested value
 * between other members of an enclosing object.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/monitoring.hpp"

namespace vlz::protocol {
namespace {

// A full 116-byte datagram, every field set to something distinct, then decoded and written.
std::vector<std::uint8_t> full_datagram() {
  // Layout as filled below: command byte at 0 and seq at 1. Eight big-endian words each follow for
  // incfg (3), pr (21), pdb (37), mp (53) and mh (69), with the status word at 19. Then come eight
  // byte pairs for pot (85), three mref words (101), single bytes fs, wch and led, three firmware
  // bytes, err at 113 and the pot-lock byte at 115.
  std::vector<std::uint8_t> bytes(116, 0);
  // Writes the low 16 bits big-endian, so negative ints land as two's complement: -1 becomes FF FF
  // and -4608 becomes EE 00.
  const auto put16 = [&](std::size_t offset, int word) {
    bytes[offset] = static_cast<std::uint8_t>((word >> 8) & 0xff);
    bytes[offset + 1] = static_cast<std::uint8_t>(word & 0xff);
  };
  bytes[0] = 0x03;
  put16(1, 4242);
  // Each word sets one incfg field, as the expected text shows: 0x0050 gives lfcut 5, 0x0700 gives
  // link_id 7, and 0xffff sets every flag with lfcut 7 and link_id 255.
  const int incfg[8] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0050, 0x0080, 0x0700, 0xffff};
  const int pr[8] = {0, 1, 255, 256, 4660, 32768, 65534, 65535};
  const int pdb[8] = {-32768, -1, 0, 1, 256, -256, 32767, -4608};
  const int mp[8] = {-32768, -32767, -100, 0, 100, 1000, -1000, 32767};
  const int mh[8] = {-1, -2, -3, -4, 4, 3, 2, 1};
  const int pot[8][2] = {{-12, 60}, {-128, 127}, {0, 0}, {60, -12}, {-1, 1}, {10, 20}, {-30, -20}, {127, -128}};
  for (std::size_t i = 0; i < 8; ++i) {
    put16(3 + 2 * i, incfg[i]);
    put16(21 + 2 * i, pr[i]);
    put16(37 + 2 * i, pdb[i]);
    put16(53 + 2 * i, mp[i]);
    put16(69 + 2 * i, mh[i]);
    // Pot limits are single bytes; the cast keeps the two's-complement byte, so -12 is stored as
    // 0xF4.
    bytes[85 + 2 * i] = static_cast<std::uint8_t>(pot[i][0]);
    bytes[86 + 2 * i] = static_cast<std::uint8_t>(pot[i][1]);
  }
  // 0x8421 has one bit in each nibble, 0x1, 0x2, 0x4 and 0x8 from low to high. It comes out as
  // overload[0], adc_select[1], overload[6] and adc_select[7].
  put16(19, 0x8421);
  put16(101, -4608);
  put16(103, -1536);
  put16(105, 23040);
  bytes[107] = 1;    // fs
  bytes[108] = 255;  // wch
  bytes[109] = 100;  // led
  bytes[110] = 1;
  bytes[111] = 8;
  bytes[112] = 0;
  put16(113, 65535);  // err
  // A nonzero byte here is expected as pot_lock true.
  bytes[115] = 7;     // pot lock
  return bytes;
}

TEST(MonitoringRecordJson, WritesEveryMemberInOrderCompactly) {
  const auto parsed = parse_monitoring(full_datagram());
  ASSERT_TRUE(parsed.has_value());
  std::string text;
  json::Writer writer(text);
  monitoring_record_json(writer, parsed->record);

  const std::string expected =
      R"({"incfg":[{"power":true,"phantom":false,"pad":false,"phase":false,"lfcut":0,"bypass":false,"link_id":0},)"
      R"({"power":false,"phantom":true,"pad":false,"phase":false,"lfcut":0,"bypass":false,"link_id":0},)"
      R"({"power":false,"phantom":false,"pad":true,"phase":false,"lfcut":0,"bypass":false,"link_id":0},)"
      R"({"power":false,"phantom":false,"pad":false,"phase":true,"lfcut":0,"bypass":false,"link_id":0},)"
      R"({"power":false,"phantom":false,"pad":false,"phase":false,"lfcut":5,"bypass":false,"link_id":0},)"
      R"({"power":false,"phantom":false,"pad":false,"phase":false,"lfcut":0,"bypass":true,"link_id":0},)"
      R"({"power":false,"phantom":false,"pad":false,"phase":false,"lfcut":0,"bypass":false,"link_id":7},)"
      R"({"power":true,"phantom":true,"pad":true,"phase":true,"lfcut":7,"bypass":true,"link_id":255}],)"
      R"("insta":{"overload":[true,false,false,false,false,false,true,false],)"
      R"("adc_select":[false,true,false,false,false,false,false,true]},)"
      R"("pr":[0,1,255,256,4660,32768,65534,65535],)"
      R"("pdb":[-32768,-1,0,1,256,-256,32767,-4608],)"
      R"("mp":[-32768,-32767,-100,0,100,1000,-1000,32767],)"
      R"("mh":[-1,-2,-3,-4,4,3,2,1],)"
      R"("pot":[{"min_db":-12,"max_db":60},{"min_db":-128,"max_db":127},{"min_db":0,"max_db":0},)"
      R"({"min_db":60,"max_db":-12},{"min_db":-1,"max_db":1},{"min_db":10,"max_db":20},)"
      R"({"min_db":-30,"max_db":-20},{"min_db":127,"max_db":-128}],)"
      R"("mref":[-4608,-1536,23040],)"
      R"("fs":1,"wch":255,"led":100,"firmware":{"major":1,"minor":8,"patch":0},"err":65535,"pot_lock":true})";
  EXPECT_EQ(text, expected);
}

TEST(MonitoringRecordJson, LongestRecordIsWrittenWhole) {
  MonitoringRecord r;
  // Every field takes its longest rendering. false is longer than true, so the flags stay at their
  // defaults while lfcut and link_id take their widest values; -32768 is the longest signed word.
  r.incfg.fill(InputConfig{.lfcut = 7, .link_id = 255});
  r.pr.fill(65535);
  r.pdb.fill(-32768);
  r.mp.fill(-32768);
  r.mh.fill(-32768);
  r.pot.fill(PotRange{-128, -128});
  r.mref.fill(-32768);
  r.fs = r.wch = r.led = 255;
  r.firmware = Firmware{255, 255, 255};
  r.err = 65535;
  std::string text;
  json::Writer writer(text);
  monitoring_record_json(writer, r);
  // The exact length of the widest record; changing any rendering or member name moves it.
  EXPECT_EQ(text.size(), 1551u);
  EXPECT_TRUE(text.starts_with(
      R"({"incfg":[{"power":false,"phantom":false,"pad":false,"phase":false,"lfcut":7,"bypass":false,"link_id":255},)"))
      << text;
  EXPECT_TRUE(text.ends_with(R"("mref":[-32768,-32768,-32768],"fs":255,"wch":255,"led":255,)"
                             R"("firmware":{"major":255,"minor":255,"patch":255},"err":65535,"pot_lock":false})"))
      << text;
}

TEST(MonitoringRecordJson, SitsAsOneValueInsideAnEnclosingObject) {
  std::string text;
  json::Writer writer(text);
  writer.begin_object().member("address", std::string_view("10.0.0.2")).key("monitoring");
  monitoring_record_json(writer, MonitoringRecord{});
  // The expected text needs a comma between the nested record's closing brace and this member.
  writer.member("last_seq", 7).end_object();
  // rfind from position 0 can only match at the start, so this is a starts-with check.
  EXPECT_EQ(text.rfind(R"({"address":"10.0.0.2","monitoring":{"incfg":[{"power":false,)", 0), 0u);
  EXPECT_NE(text.find(R"("pot_lock":false},"last_seq":7})"), std::string::npos);
}

}  // namespace
}  // namespace vlz::protocol
