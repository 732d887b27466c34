// read_struct and the error builders, exercised through readers shaped like the program's own:
// a channel strip (every field optional, array form allowed), a command payload (required
// fields), a two-element tagged array, and a configuration file with nested maps.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "util/json_reader.hpp"

namespace vlz::json {
namespace {

// Member order matches kStripFields and the switch in read_strip, and it is also the order in
// which the array form fills fields.
struct Strip {
  bool power = false;
  bool phantom = false;
  bool pad = false;
  bool phase = false;
  std::uint8_t lfcut = 0;
  bool bypass = false;
  std::uint8_t link_id = 0;
  std::int16_t link_offset_pdb = 0;
  std::int16_t pdb = 0;
  std::int16_t pot_min_pdb = 0;
  std::int16_t pot_max_pdb = 0;
  std::optional<float> meter_peak;
  std::optional<float> meter_hold;
  bool overload = false;

  friend bool operator==(const Strip&, const Strip&) = default;
};

// A field's index in this array is the number handed to the read_struct callback. false marks
// every field optional, which is why both {} and [] read as a default Strip.
constexpr Field kStripFields[] = {
    {"power", false},      {"phantom", false},     {"pad", false},         {"phase", false},
    {"lfcut", false},      {"bypass", false},      {"link_id", false},     {"link_offset_pdb", false},
    {"pdb", false},        {"pot_min_pdb", false}, {"pot_max_pdb", false}, {"meter_peak", false},
    {"meter_hold", false}, {"overload", false},
};
// The name is what errors print after "expected". The trailing true allows the array form;
// kPotRangeShape, which lacks it, refuses arrays with "invalid type: sequence".
constexpr StructShape kStripShape{"struct ChannelState", kStripFields, true};

Result<Strip, Error> read_strip(const Value& v) {
  Strip s;
  // read_struct hands each recognised member to the lambda with its field index and skips unknown
  // names. A failing Status ends the read, so in {"pdb":"x","pdb":1} the type error at column 10
  // is reported rather than the duplicate.
  Status r = read_struct(v, kStripShape, [&s](std::size_t field, const Value& m) -> Status {
    switch (field) {
      case 0: return read_to(m, s.power);
      case 1: return read_to(m, s.phantom);
      case 2: return read_to(m, s.pad);
      case 3: return read_to(m, s.phase);
      case 4: return read_to(m, s.lfcut);
      case 5: return read_to(m, s.bypass);
      case 6: return read_to(m, s.link_id);
      case 7: return read_to(m, s.link_offset_pdb);
      case 8: return read_to(m, s.pdb);
      case 9: return read_to(m, s.pot_min_pdb);
      case 10: return read_to(m, s.pot_max_pdb);
      case 11: return read_to(m, s.meter_peak);
      case 12: return read_to(m, s.meter_hold);
      // default stands for index 13, the last of the fourteen fields.
      default: return read_to(m, s.overload);
    }
  });
  // A failed read yields no Strip at all, not a partly filled one.
  if (!r) return fail(r.error());
  return s;
}

// Parse errors and struct errors come back through the same Result, so the cases compare either
// kind by its text.
Result<Strip, Error> strip_from(std::string_view text) {
  auto doc = parse(text);
  if (!doc) return fail(doc.error());
  return read_strip(*doc);
}

std::string strip_error(std::string_view text) {
  auto r = strip_from(text);
  return r ? "accepted" : r.error().text();
}

TEST(JsonStructOptionalFields, MissingMembersKeepTheirDefaults) {
  // An empty object leaves every field at its default.
  EXPECT_EQ(*strip_from("{}"), Strip{});
  Strip gain_only;
  gain_only.pdb = -1536;
  EXPECT_EQ(*strip_from(R"({"pdb":-1536})"), gain_only);

  auto full = strip_from(
      R"({"overload":true,"meter_hold":null,"meter_peak":-12.5,"pot_max_pdb":32767,"pot_min_pdb":-32768,)"
      R"("pdb":-768,"link_offset_pdb":256,"link_id":3,"bypass":true,"lfcut":255,"phase":true,"pad":true,)"
      R"("phantom":true,"power":true})");
  ASSERT_TRUE(full.ok()) << full.error().text();
  // The aggregate follows the struct's declaration order, while the JSON lists members in reverse,
  // so member order in the object does not matter. meter_hold's null leaves the optional empty.
  const Strip expected{true, true, true,   true,  255,    true,         3,
                       256,  -768, -32768, 32767, -12.5f, std::nullopt, true};
  EXPECT_EQ(*full, expected);
}

TEST(JsonStructOptionalFields, UnknownMembersAreSkippedUnreadEvenWithDuplicatesInside) {
  // The unknown "zzz" holds duplicate keys and appears twice, yet it is never read. Names are
  // case-sensitive, so "Power" and "PDB" are unknown as well, and their values are not
  // type-checked.
  auto r =
      strip_from(R"({"zzz":{"a":1,"a":[{"b":2,"b":"x"}]},"power":true,"Power":5,"PDB":"loud","zzz":null})");
  ASSERT_TRUE(r.ok()) << r.error().text();
  Strip expected;
  expected.power = true;
  EXPECT_EQ(*r, expected);
}

TEST(JsonStructOptionalFields, ArrayFormTakesFieldsInDeclarationOrder) {
  Strip expected;
  expected.power = true;
  expected.pad = true;
  expected.lfcut = 80;
  // Five elements fill power, phantom, pad, phase and lfcut; the nine fields after them keep their
  // defaults.
  EXPECT_EQ(*strip_from("[true,false,true,false,80]"), expected);
  EXPECT_EQ(*strip_from("[]"), Strip{});
  EXPECT_TRUE(strip_from("[false,false,false,false,0,false,0,0,0,0,0,null,null,true]").ok());
  // Fourteen elements are the most allowed. With a fifteenth, the length error points at column
  // 60, the closing bracket, where the array's position is recorded.
  EXPECT_EQ(strip_error("[false,false,false,false,0,false,0,0,0,0,0,null,null,true,1]"),
            "invalid length 15, expected struct ChannelState with at most 14 elements at line 1 column 60");
  // A wrong element is reported at its own position, column 2 for the 1.
  EXPECT_EQ(strip_error("[1]"), "invalid type: integer `1`, expected a boolean at line 1 column 2");
}

TEST(JsonStructOptionalFields, ErrorsNameTheFieldTheValueOrTheType) {
  // A duplicate is reported at the second key, which spans columns 10 to 14. A value of the right
  // kind but out of range, such as 256 for u8, gives "invalid value", and a wrong JSON kind gives
  // "invalid type". 1.0 is a Float literal, so an i16 field refuses it even though it is integral.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"pdb":1,"pdb":2})", "duplicate field `pdb` at line 1 column 14"},
      {R"({"pdb":"x","pdb":1})", "invalid type: string \"x\", expected i16 at line 1 column 10"},
      {R"("x")", "invalid type: string \"x\", expected struct ChannelState at line 1 column 3"},
      {"null", "invalid type: null, expected struct ChannelState at line 1 column 4"},
      {"7", "invalid type: integer `7`, expected struct ChannelState at line 1 column 1"},
      {R"({"lfcut":256})", "invalid value: integer `256`, expected u8 at line 1 column 12"},
      {R"({"power":1})", "invalid type: integer `1`, expected a boolean at line 1 column 10"},
      {R"({"meter_peak":"-12"})", "invalid type: string \"-12\", expected f32 at line 1 column 19"},
      {R"({"link_offset_pdb":1.0})", "invalid type: floating point `1.0`, expected i16 at line 1 column 22"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(strip_error(text), error) << text;
}

// A command payload: required fields, no array form, one optional field.
struct PotRange {
  std::string address;
  std::uint64_t channel = 0;
  std::int8_t min_db = 0;
  std::int8_t max_db = 0;
  // The only optional field; it stays nullopt when absent.
  std::optional<std::string> label;
};

// A Field given only a name is required, as the missing field cases show.
constexpr Field kPotRangeFields[] = {{"address"}, {"channel"}, {"min_db"}, {"max_db"}, {"label", false}};
// Without the third argument this shape has no array form.
constexpr StructShape kPotRangeShape{"struct variant ClientCommand::SetPotRange", kPotRangeFields};

Result<PotRange, Error> pot_range_from(std::string_view text) {
  auto doc = parse(text);
  if (!doc) return fail(doc.error());
  PotRange p;
  Status r = read_struct(*doc, kPotRangeShape, [&p](std::size_t field, const Value& m) -> Status {
    switch (field) {
      case 0: return read_to(m, p.address);
      case 1: return read_to(m, p.channel);
      case 2: return read_to(m, p.min_db);
      case 3: return read_to(m, p.max_db);
      default: return read_to(m, p.label);
    }
  });
  if (!r) return fail(r.error());
  return p;
}

TEST(JsonStructRequiredFields, FirstMissingFieldInDeclarationOrderAtTheObjectsEnd) {
  // Members may come in any order, and the unknown "extra" is skipped along with its nested
  // content.
  auto ok = pot_range_from(R"({"max_db":127,"extra":[1,{}],"min_db":-128,"channel":7,"address":"10.0.0.2"})");
  ASSERT_TRUE(ok.ok()) << ok.error().text();
  EXPECT_EQ(ok->address, "10.0.0.2");
  EXPECT_EQ(ok->channel, 7u);
  EXPECT_EQ(ok->min_db, -128);
  EXPECT_EQ(ok->max_db, 127);
  EXPECT_EQ(ok->label, std::nullopt);

  // Missing fields are checked after the whole object has been read and are reported at its end
  // position: column 25 is the closing brace of the second case. They are checked in declaration
  // order, so address is named even though min_db is missing too. A negative channel does not fit
  // u64 and counts as an invalid value, not a wrong type.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{}", "missing field `address` at line 1 column 2"},
      {R"({"max_db":1, "channel":0})", "missing field `address` at line 1 column 25"},
      {R"({"address":"a","channel":0,"max_db":1})", "missing field `min_db` at line 1 column 38"},
      {R"({"address":"a","channel":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 27"},
      {R"({"address":"a","channel":0,"min_db":-129,"max_db":0})",
       "invalid value: integer `-129`, expected i8 at line 1 column 40"},
      {R"({"address":"a","address":"b"})", "duplicate field `address` at line 1 column 24"},
      {R"(["a",0,1,2])",
       "invalid type: sequence, expected struct variant ClientCommand::SetPotRange at line 1 column 11"},
  };
  for (const auto& [text, error] : cases) {
    auto r = pot_range_from(text);
    EXPECT_EQ(r ? "accepted" : r.error().text(), error) << text;
  }
}

TEST(JsonStructRequiredFields, ArrayFormNeedsEveryRequiredElement) {
  // Two required fields with the array form allowed; the callback only records which field indices
  // arrive.
  static constexpr Field fields[] = {{"action"}, {"payload"}};
  constexpr StructShape shape{"adjacently tagged enum ClientCommand", fields, true};
  const auto outcome = [&](std::string_view text) {
    auto doc = parse(text);
    std::string seen;
    // Dereferences without a check, relying on every text below being valid JSON.
    Status r = read_struct(*doc, shape, [&seen](std::size_t field, const Value&) -> Status {
      seen += std::to_string(field);
      return {};
    });
    return r ? seen : r.error().text();
  };
  EXPECT_EQ(outcome(R"(["set_fs",{}])"), "01");
  // Object members reach the callback in document order, not declaration order: payload (1) before
  // action (0).
  EXPECT_EQ(outcome(R"({"payload":null,"action":"x"})"), "10");
  // One element is fewer than the two required fields; the error sits at the closing bracket,
  // column 19.
  EXPECT_EQ(outcome(R"(["refresh_devices"])"),
            "invalid length 1, expected adjacently tagged enum ClientCommand with at least 2 elements at "
            "line 1 column 19");
  // Three elements exceed the two fields; the error again points at the closing bracket.
  EXPECT_EQ(outcome(R"(["a",null,3])"),
            "invalid length 3, expected adjacently tagged enum ClientCommand with at most 2 elements at line "
            "1 column 12");
  EXPECT_EQ(outcome("true"),
            "invalid type: boolean `true`, expected adjacently tagged enum ClientCommand at line 1 column 4");
}

TEST(JsonErrorBuilders, UnknownVariantListsTheNamesInOrder) {
  constexpr std::array<std::string_view, 3> names = {"set_interface", "refresh_devices", "set_fs"};
  // The names are listed in the order given, each in backticks, followed by the position passed
  // in.
  EXPECT_EQ(unknown_variant("SET_FS", names, {1, 18}).text(),
            "unknown variant `SET_FS`, expected one of `set_interface`, `refresh_devices`, `set_fs` at line "
            "1 column 18");
  // With no bound given, the expectation text follows "expected" exactly as passed.
  EXPECT_EQ(invalid_length(1, {2, 3}, "adjacently tagged enum ClientCommand").text(),
            "invalid length 1, expected adjacently tagged enum ClientCommand at line 2 column 3");
  EXPECT_EQ(missing_field("payload", {1, 9}).text(), "missing field `payload` at line 1 column 9");
}

// A configuration file: optional fields and maps in which a later key replaces an earlier one.
struct Config {
  std::optional<std::string> active_interface;
  std::map<std::string, std::map<std::uint64_t, std::string>> channel_names;
};

// Both fields are optional and there is no array form, so {} gives an empty Config.
constexpr Field kConfigFields[] = {{"active_interface", false}, {"channel_names", false}};
constexpr StructShape kConfigShape{"struct AppConfig", kConfigFields};

// Reads a map of device names to maps of channel index to name. Plain assignment makes a later key
// replace an earlier one: the inner "0": "Bass" replaces "Kick". out[device.key] replaces the
// whole inner map, so the second MK8-FFFFFF leaves only {2: Snare} instead of merging. The first
// bad entry returns its error.
Status read_names(const Value& v, std::map<std::string, std::map<std::uint64_t, std::string>>& out) {
  if (!v.is_object()) return fail(invalid_type(v, "a map"));
  for (const Member& device : v.members()) {
    if (!device.value.is_object()) return fail(invalid_type(device.value, "a map"));
    std::map<std::uint64_t, std::string> names;
    for (const Member& channel : device.value.members()) {
      // The key must spell a u64; for "x" the error stands at the key's position, column 26 in the
      // failing case.
      auto index = read_integer_key<std::uint64_t>(channel);
      if (!index) return fail(index.error());
      auto name = read_string(channel.value);
      if (!name) return fail(name.error());
      names[*index] = std::move(*name);
    }
    out[device.key] = std::move(names);
  }
  return {};
}

Result<Config, Error> config_from(std::string_view text) {
  auto doc = parse(text);
  if (!doc) return fail(doc.error());
  Config c;
  Status r = read_struct(*doc, kConfigShape, [&c](std::size_t field, const Value& m) -> Status {
    // Only two fields exist, so any index other than 0 is channel_names.
    return field == 0 ? read_to(m, c.active_interface) : read_names(m, c.channel_names);
  });
  if (!r) return fail(r.error());
  return c;
}

TEST(JsonStructMaps, LaterKeysReplaceEarlierOnesAtEveryLevel) {
  // theme is unknown, so its duplicate "a" is never looked at.
  auto c = config_from(R"({
  "active_interface": "eth0",
  "theme": {"a": 1, "a": 2},
  "channel_names": {
    "MK8-1A2B3C": {"0": "Kick", "3": "Vox", "0": "Bass"},
    "MK8-FFFFFF": {"1": "Gone"},
    "MK8-FFFFFF": {"2": "Snare"}
  }
})");
  ASSERT_TRUE(c.ok()) << c.error().text();
  EXPECT_EQ(c->active_interface, "eth0");
  const std::map<std::string, std::map<std::uint64_t, std::string>> expected = {
      {"MK8-1A2B3C", {{0, "Bass"}, {3, "Vox"}}},
      {"MK8-FFFFFF", {{2, "Snare"}}},
  };
  EXPECT_EQ(c->channel_names, expected);

  // With both fields absent, neither reader runs and the defaults stay.
  auto empty = config_from("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->active_interface, std::nullopt);
  EXPECT_TRUE(empty->channel_names.empty());
}

TEST(JsonStructMaps, AnyErrorMakesTheWholeDocumentUnusable) {
  // Every case yields an error and no Config, whether it fails in parsing, in read_struct or deep
  // in read_names. A null channel_names fails read_names' first check at column 21, where null
  // ends.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\"eth0\"", "invalid type: string \"eth0\", expected struct AppConfig at line 1 column 6"},
      {R"({"active_interface":"a","active_interface":"b"})",
       "duplicate field `active_interface` at line 1 column 42"},
      {R"({"channel_names":null})", "invalid type: null, expected a map at line 1 column 21"},
      {R"({"channel_names":{"d":{"x":"Kick"}}})",
       "invalid type: string \"x\", expected u64 at line 1 column 26"},
      {R"({"channel_names":{"d":{"0":7}}})",
       "invalid type: integer `7`, expected a string at line 1 column 28"},
      {R"({"channel_names":{"d":[]}})", "invalid type: sequence, expected a map at line 1 column 24"},
      {R"({"active_interface":"eth0"} x)", "trailing characters at line 1 column 29"},
  };
  for (const auto& [text, error] : cases) {
    auto r = config_from(text);
    EXPECT_EQ(r ? "accepted" : r.error().text(), error) << text;
  }
}

}  // namespace
}  // namespace vlz::json
