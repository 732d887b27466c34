/*
 * Checks the CONTROL encoders byte for byte, then the packing of an input's seven settings into
 * one 16-bit word. Each encoded packet is five bytes: 0x02, a byte that differs per command, a
 * channel or value byte, then two bytes holding a 16-bit value high byte first where the command
 * has one. The table also fixes how edge inputs are treated: pdb 0 goes out as 1, pot's two values
 * go lower first, LED levels above 100 become 100 and mref channels above 2 become 2.
 */
#include "protocol/control.hpp"

#include <gtest/gtest.h>

namespace vlz::protocol {
namespace {

struct Case {
  const char* call;
  ControlPacket packet;
  ControlPacket expected;
};

TEST(ControlPackets, EncodeEveryCommand) {
  // For example, pdb -256 is 0xff00 in two's complement, so its last two bytes are ff 00. mref at
  // -4608, which is -18 dB in 256ths, gives ee 00.
  const Case cases[] = {
      {"incfg 3 0x0213", encode_control_incfg(3, 0x0213), {0x02, 0x01, 0x03, 0x02, 0x13}},
      {"incfg 7 0xffff", encode_control_incfg(7, 0xffff), {0x02, 0x01, 0x07, 0xff, 0xff}},
      {"pdb 0", encode_control_pdb(5, 0), {0x02, 0x02, 0x05, 0x00, 0x01}},
      {"pdb 1", encode_control_pdb(5, 1), {0x02, 0x02, 0x05, 0x00, 0x01}},
      {"pdb 2", encode_control_pdb(5, 2), {0x02, 0x02, 0x05, 0x00, 0x02}},
      {"pdb -1", encode_control_pdb(0, -1), {0x02, 0x02, 0x00, 0xff, 0xff}},
      {"pdb off", encode_control_pdb(0, -32768), {0x02, 0x02, 0x00, 0x80, 0x00}},
      {"pdb max", encode_control_pdb(1, 32767), {0x02, 0x02, 0x01, 0x7f, 0xff}},
      {"pdb -256", encode_control_pdb(1, -256), {0x02, 0x02, 0x01, 0xff, 0x00}},
      {"pot 60 0", encode_control_pot(2, 60, 0), {0x02, 0x03, 0x02, 0x00, 0x3c}},
      {"pot 0 60", encode_control_pot(2, 0, 60), {0x02, 0x03, 0x02, 0x00, 0x3c}},
      {"pot -5 3", encode_control_pot(4, -5, 3), {0x02, 0x03, 0x04, 0xfb, 0x03}},
      {"pot 3 -5", encode_control_pot(4, 3, -5), {0x02, 0x03, 0x04, 0xfb, 0x03}},
      {"pot 127 -128", encode_control_pot(4, 127, -128), {0x02, 0x03, 0x04, 0x80, 0x7f}},
      {"pot -12 -12", encode_control_pot(6, -12, -12), {0x02, 0x03, 0x06, 0xf4, 0xf4}},
      {"fs 0", encode_control_fs(0), {0x02, 0x04, 0x00, 0x00, 0x00}},
      {"fs 2", encode_control_fs(2), {0x02, 0x04, 0x02, 0x00, 0x00}},
      {"led 0", encode_control_led(0), {0x02, 0x05, 0x00, 0x00, 0x00}},
      {"led 100", encode_control_led(100), {0x02, 0x05, 0x64, 0x00, 0x00}},
      {"led 101", encode_control_led(101), {0x02, 0x05, 0x64, 0x00, 0x00}},
      {"led 150", encode_control_led(150), {0x02, 0x05, 0x64, 0x00, 0x00}},
      {"led 255", encode_control_led(255), {0x02, 0x05, 0x64, 0x00, 0x00}},
      {"pot_lock on", encode_control_pot_lock(true), {0x02, 0x06, 0x01, 0x00, 0x00}},
      {"pot_lock off", encode_control_pot_lock(false), {0x02, 0x06, 0x00, 0x00, 0x00}},
      {"mref 0 -18 dB", encode_control_mref(0, -4608), {0x02, 0x07, 0x00, 0xee, 0x00}},
      {"mref 2 90 dB", encode_control_mref(2, 23040), {0x02, 0x07, 0x02, 0x5a, 0x00}},
      {"mref 3 capped", encode_control_mref(3, 1536), {0x02, 0x07, 0x02, 0x06, 0x00}},
      {"mref 5 capped", encode_control_mref(5, -4608), {0x02, 0x07, 0x02, 0xee, 0x00}},
      {"mref 1 -32768", encode_control_mref(1, -32768), {0x02, 0x07, 0x01, 0x80, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.packet, c.expected) << c.call;
  }
}

// Word layout as the cases trace it: power, phantom, pad and phase are bits 0 to 3, lfcut is bits
// 4 to 6, bypass is bit 7 and link_id is the high byte. In the second case, pad gives 0x04, lfcut
// 3 gives 0x30 and link 18 gives 0x12, so the word is 0x1234.
TEST(ControlPackets, IncfgWordFromSevenFields) {
  struct WordCase {
    InputConfig config;
    std::uint16_t word;
  };
  const WordCase cases[] = {
      // lfcut 9 keeps only its three low bits.
      {{.power = true, .phantom = true, .pad = false, .phase = false, .lfcut = 9, .bypass = false, .link_id = 2},
       0x0213},
      {{.power = false, .phantom = false, .pad = true, .phase = false, .lfcut = 3, .bypass = false, .link_id = 18},
       0x1234},
      {{.power = true, .phantom = true, .pad = true, .phase = true, .lfcut = 7, .bypass = true, .link_id = 0}, 0x00ff},
      {{.power = false, .phantom = false, .pad = false, .phase = false, .lfcut = 0, .bypass = true, .link_id = 255},
       0xff80},
      {InputConfig{}, 0x0000},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(incfg_word(c.config), c.word) << std::hex << c.word;
  }
  // Every word survives a decode and re-encode.
  for (unsigned word = 0; word <= 0xffff; ++word) {
    ASSERT_EQ(incfg_word(input_config_from_word(static_cast<std::uint16_t>(word))), word);
  }
}

}  // namespace
}  // namespace vlz::protocol
