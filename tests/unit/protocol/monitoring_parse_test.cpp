/*
 * Tests how parse_monitoring accepts, rejects and decodes MONITORING datagrams. A datagram is
 * rejected when shorter than 115 bytes or when its first byte is not 0x03, the length being
 * checked first. Each rejection logs exactly one trace event on the packet target, and an accepted
 * datagram logs nothing. The decoding tests set single fields at their byte offsets in an
 * otherwise zero datagram. They check big-endian words, signed and unsigned readings, signed pot
 * bytes, and the split of the configuration and status words. They also check that byte 115 is the
 * only byte past the minimum with any effect.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "log/log.hpp"
#include "protocol/monitoring.hpp"

namespace vlz::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A MONITORING datagram of `length` bytes, zero but for the command byte.
Bytes datagram(std::size_t length = 116) {
  Bytes bytes(length, 0);
  // The guard lets datagram(0) build an empty packet without writing out of range.
  if (!bytes.empty()) bytes[0] = 0x03;
  return bytes;
}

void put16(Bytes& bytes, std::size_t offset, std::uint16_t word) {
  bytes[offset] = static_cast<std::uint8_t>(word >> 8);
  bytes[offset + 1] = static_cast<std::uint8_t>(word & 0xff);
}

MonitoringRecord parse_ok(const Bytes& bytes) {
  const auto parsed = parse_monitoring(bytes);
  EXPECT_TRUE(parsed.has_value());
  // EXPECT rather than ASSERT, so a failed parse is reported and the caller still gets a zeroed
  // record to compare.
  return parsed ? parsed->record : MonitoringRecord{};
}

struct RejectCase {
  Bytes bytes;
  const char* message;
  const char* field;
  const char* value;
};

TEST(ParseMonitoring, RejectsAndTracesUnusableDatagrams) {
  Bytes fifty_control(50, 0);
  fifty_control[0] = 0x02;
  // 115 bytes passes the length check, so these two packets reach the command check.
  Bytes wrong_0a = datagram(115);
  wrong_0a[0] = 0x0a;
  Bytes wrong_ff = datagram(1500);
  wrong_ff[0] = 0xff;
  const RejectCase cases[] = {
      {Bytes{}, "Packet too short for MONITORING", "len", "0"},
      {datagram(114), "Packet too short for MONITORING", "len", "114"},
      // Length comes before the command byte: a short CONTROL packet is "too short".
      {fifty_control, "Packet too short for MONITORING", "len", "50"},
      {wrong_0a, "Not a MONITORING packet", "cmd", "0x0a"},
      {wrong_ff, "Not a MONITORING packet", "cmd", "0xff"},
  };
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.value);
    log::ScopedCapture capture("trace");
    EXPECT_FALSE(parse_monitoring(c.bytes).has_value());
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, log::Level::Trace);
    EXPECT_EQ(events[0].target, "vl_zaderivezu::protocol::packet");
    EXPECT_EQ(events[0].message, c.message);
    // The cmd value is written as 0x followed by two lowercase hex digits.
    EXPECT_EQ(events[0].field(c.field), c.value);
    if (std::string_view(c.field) == "len") {
      // Length rejections also carry the minimum of 115, one short of the full 116-byte layout,
      // because the last byte is optional.
      EXPECT_EQ(events[0].field("expected"), "115");
    }
  }
}

TEST(ParseMonitoring, ValidDatagramLogsNothing) {
  log::ScopedCapture capture("trace");
  // 115 bytes is the shortest accepted datagram; it lacks only the pot-lock byte.
  EXPECT_TRUE(parse_monitoring(datagram(115)).has_value());
  EXPECT_TRUE(capture.events().empty());
}

TEST(ParseMonitoring, ReadsUnsignedAndSignedWordsBigEndian) {
  Bytes bytes = datagram();
  put16(bytes, 1, 0xffff);    // seq
  put16(bytes, 21, 0xffff);   // pr[0], unsigned
  put16(bytes, 35, 0x0102);   // pr[7]
  put16(bytes, 37, 0xff00);   // pdb[0] = -256
  put16(bytes, 51, 0x7fff);   // pdb[7]
  // mp keeps the raw signed word, with no scaling.
  put16(bytes, 53, 0x8000);   // mp[0] = -32768, kept raw
  put16(bytes, 83, 0xfffe);   // mh[7] = -2
  put16(bytes, 101, 0xee00);  // mref[0] = -4608
  put16(bytes, 105, 0x5a00);  // mref[2] = 23040
  put16(bytes, 113, 0xbeef);  // err, unsigned
  bytes[107] = 2;
  bytes[108] = 0xfe;
  bytes[109] = 200;
  bytes[110] = 1;
  bytes[111] = 8;
  bytes[112] = 0;

  const auto parsed = parse_monitoring(bytes);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->seq, 65535);
  const MonitoringRecord& r = parsed->record;
  EXPECT_EQ(r.pr[0], 65535);
  EXPECT_EQ(r.pr[7], 0x0102);
  EXPECT_EQ(r.pdb[0], -256);
  EXPECT_EQ(r.pdb[7], 32767);
  EXPECT_EQ(r.mp[0], -32768);
  EXPECT_EQ(r.mh[7], -2);
  EXPECT_EQ(r.mref[0], -4608);
  EXPECT_EQ(r.mref[1], 0);
  EXPECT_EQ(r.mref[2], 23040);
  EXPECT_EQ(r.err, 0xbeef);
  EXPECT_EQ(r.fs, 2);
  EXPECT_EQ(r.wch, 0xfe);
  EXPECT_EQ(r.led, 200);
  EXPECT_EQ(r.firmware, (Firmware{1, 8, 0}));
}

TEST(ParseMonitoring, PotBytesAreSignedAndKeptAsSent) {
  Bytes bytes = datagram();
  bytes[85] = 0xf4;  // pot[0]: -12 .. 60
  bytes[86] = 0x3c;
  // 0x10 is 16 and 0x80 is -128 as a signed byte. A minimum above the maximum is neither rejected
  // nor swapped.
  bytes[99] = 0x10;  // pot[7]: 16 .. -128, min above max stays
  bytes[100] = 0x80;
  const MonitoringRecord r = parse_ok(bytes);
  EXPECT_EQ(r.pot[0], (PotRange{-12, 60}));
  EXPECT_EQ(r.pot[7], (PotRange{16, -128}));
}

TEST(ParseMonitoring, SplitsInputConfigurationWords) {
  Bytes bytes = datagram();
  // In 0x1234 the low byte 0x34 sets pad (bit 2) and lfcut 3 (bits 4 to 6), and the high byte 0x12
  // is link_id 18. 0x00ff sets all seven low-byte fields, with lfcut 7 and link_id 0.
  put16(bytes, 3, 0x1234);
  put16(bytes, 17, 0x00ff);
  const MonitoringRecord r = parse_ok(bytes);
  EXPECT_EQ(
      r.incfg[0],
      (InputConfig{
          .power = false, .phantom = false, .pad = true, .phase = false, .lfcut = 3, .bypass = false, .link_id = 18}));
  EXPECT_EQ(r.incfg[7],
            (InputConfig{
                .power = true, .phantom = true, .pad = true, .phase = true, .lfcut = 7, .bypass = true, .link_id = 0}));
  // Its word stays zero, which must decode to a default InputConfig.
  EXPECT_EQ(r.incfg[1], InputConfig{});
}

TEST(ParseMonitoring, SplitsStatusNibblesPerGroupOfFour) {
  Bytes bytes = datagram();
  put16(bytes, 19, 0x8421);
  const MonitoringRecord r = parse_ok(bytes);
  const std::array<bool, 8> overload{true, false, false, false, false, false, true, false};
  const std::array<bool, 8> adc_select{false, true, false, false, false, false, false, true};
  EXPECT_EQ(r.insta.overload, overload);
  EXPECT_EQ(r.insta.adc_select, adc_select);
}

TEST(ParseMonitoring, PotLockOnlyFromByte115) {
  struct Case {
    std::size_t length;
    std::uint8_t byte115;
    bool expected;
  };
  // At 115 bytes there is no byte 115, so pot_lock is false. From 116 bytes on, any nonzero value,
  // such as 200, gives true.
  const Case cases[] = {
      {115, 0, false}, {116, 0, false}, {116, 1, true}, {116, 200, true}, {1500, 1, true}, {1500, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes bytes = datagram(c.length);
    if (c.length > 115) bytes[115] = c.byte115;
    EXPECT_EQ(parse_ok(bytes).pot_lock, c.expected);
  }
}

TEST(ParseMonitoring, IgnoresBytesAfter115) {
  Bytes short_one = datagram(116);
  short_one[115] = 1;
  Bytes long_one = datagram(1500);
  long_one[115] = 1;
  // Fills the tail with varying values; the cast keeps the low 8 bits of i.
  for (std::size_t i = 116; i < long_one.size(); ++i) long_one[i] = static_cast<std::uint8_t>(i);
  // Equal records show that nothing past byte 115 changes the result.
  EXPECT_EQ(parse_ok(long_one), parse_ok(short_one));
}

}  // namespace
}  // namespace vlz::protocol
