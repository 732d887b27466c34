/*
 * Checks wire::read_channel_state on parsed JSON: the object form, where missing members keep
 * their defaults and unknown ones are skipped, the positional array form, and the text of each
 * error.
 */
#include <gtest/gtest.h>

#include "util/json_reader.hpp"
#include "wire/channel_state_reader.hpp"

namespace vlz::test {
namespace {

// A parse failure returns before the reader runs, so errors from either stage come back as the
// same json::Error.
Result<state::ChannelState, json::Error> read(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return fail(doc.error());
  return wire::read_channel_state(*doc);
}

TEST(ChannelStateReader, MissingMembersTakeTheirDefaultsAndUnknownOnesAreSkipped) {
  // The unknown "colour" member is skipped along with its whole nested value.
  auto only_gain = read(R"({"pdb":-1536,"colour":{"any":[1,2]}})");
  ASSERT_TRUE(only_gain.ok());
  state::ChannelState expected;
  expected.pdb = -1536;
  EXPECT_EQ(*only_gain, expected);
  EXPECT_EQ(*read("{}"), state::ChannelState{});
  auto meters = read(R"({"meter_peak":-12.5,"meter_hold":null,"lfcut":255})");
  ASSERT_TRUE(meters.ok());
  EXPECT_EQ(meters->meter_peak, -12.5f);
  EXPECT_FALSE(meters->meter_hold);
}

TEST(ChannelStateReader, ArrayFormListsTheMembersInOrder) {
  // Positions 0 and 2 set power and pad, 4 sets lfcut, 6 sets link_id and 8 sets pdb, the same
  // order the state JSON writer uses; the error cases below show that 15 elements are too many.
  auto r = read("[true,false,true,false,3,false,2,0,256]");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->incfg.power);
  EXPECT_TRUE(r->incfg.pad);
  EXPECT_EQ(r->incfg.lfcut, 3);
  EXPECT_EQ(r->incfg.link_id, 2);
  EXPECT_EQ(r->pdb, 256);
}

TEST(ChannelStateReader, ErrorsNameTheProblem) {
  // Each message is looked for as a substring of message(); the full text() is printed only when a
  // case fails.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"pdb":1,"pdb":2})", "duplicate field `pdb`"},
      {R"("loud")", "invalid type: string \"loud\", expected struct ChannelState"},
      {R"({"lfcut":256})", "invalid value: integer `256`, expected u8"},
      {R"({"link_id":1.0})", "invalid type: floating point `1.0`, expected u8"},
      {R"({"pdb":true})", "invalid type: boolean `true`, expected i16"},
      {R"({"pdb":-32769})", "invalid value: integer `-32769`, expected i16"},
      {R"({"power":1})", "invalid type: integer `1`, expected a boolean"},
      {"[false,false,false,false,0,false,0,0,0,0,0,null,null,false,1]", "invalid length 15"},
  };
  for (const auto& [text, message] : cases) {
    auto r = read(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_NE(r.error().message().find(message), std::string::npos) << text << " → " << r.error().text();
  }
}

}  // namespace
}  // namespace vlz::test
