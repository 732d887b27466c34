/*
 * Tests parse_client_command, which turns one JSON text into a ClientCommand variant or into an
 * error whose text() ends with the line and column of the fault. A table pairs each input with the
 * command it must give or the exact error text, covering every action, the object,
 * one-member-object and array forms, payload handling and value ranges. Further tests check that
 * member order does not change the outcome and that deep nesting is refused with an error instead
 * of being followed.
 */
#include "wire/client_command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vlz::wire {
namespace {

// name labels the case in the failure trace.
struct Case {
  const char* name;
  std::string text;
  std::variant<ClientCommand, std::string> expected;  // the command, or the error's text
};

// Expected state for a set_channel whose state object sets only meter_peak; every other member
// keeps its default.
state::ChannelState peak(float value) {
  state::ChannelState c;
  c.meter_peak = value;
  return c;
}

// Expected state for the array [true,false,false,false,2]: position 0 is power and position 4 is
// lfcut, and the positions left out keep their defaults.
state::ChannelState from_array() {
  state::ChannelState c;
  c.incfg.power = true;
  c.incfg.lfcut = 2;
  return c;
}

// The ten action names, in the order the unknown-variant error lists them, shared by both
// unknown-action cases.
const std::string kActionList =
    "expected one of `set_interface`, `refresh_devices`, `send_command`, `set_channel`, `set_pot_range`, `set_fs`, "
    "`set_led`, `set_pot_lock`, `set_mref`, `set_channel_name`";

// The positions in error texts follow one pattern: a missing field is reported at the object's
// closing brace, a duplicate at the end of the repeated key, a bad value at its last character,
// and end of input at column 0 of the line after the last newline. For example, in the fs 256 case
// the 256 fills columns 50 to 52, and the two-command case fails at column 29, the first character
// after the 28-character first object.
std::vector<Case> cases() {
  return {
      // Every action, in its usual form.
      {"set_interface", R"({"action":"set_interface","payload":{"name":"eth0"}})", SetInterface{"eth0"}},
      {"refresh_devices alone", R"({"action":"refresh_devices"})", RefreshDevices{}},
      {"send_command", R"({"action":"send_command","payload":{"address":"10.0.0.5","data":"hé"}})",
       SendCommand{"10.0.0.5", "hé"}},
      {"set_channel", R"({"action":"set_channel","payload":{"address":"a","channel":7,"state":{"meter_peak":-12.5}}})",
       SetChannel{"a", 7, peak(-12.5f)}},
      {"set_pot_range",
       R"({"action":"set_pot_range","payload":{"address":"a","channel":0,"min_db":-128,"max_db":127}})",
       SetPotRange{"a", 0, -128, 127}},
      {"set_fs", R"({"action":"set_fs","payload":{"address":"10.0.0.5","fs":1}})", SetFs{"10.0.0.5", 1}},
      {"set_led", R"({"action":"set_led","payload":{"address":"a","led":255}})", SetLed{"a", 255}},
      {"set_pot_lock", R"({"action":"set_pot_lock","payload":{"address":"a","locked":true}})", SetPotLock{"a", true}},
      {"set_mref", R"({"action":"set_mref","payload":{"address":"a","index":2,"value":-32768}})",
       SetMref{"a", 2, -32768}},
      {"set_channel_name",
       R"({"action":"set_channel_name","payload":{"device_name":"MK8-0A1B2C","channel":3,"name":"Kick"}})",
       SetChannelName{"MK8-0A1B2C", 3, "Kick"}},

      // Key order, other members, white space, the other forms of the action and the command.
      {"payload first", R"({"payload":{"fs":2,"address":"b"},"action":"set_fs"})", SetFs{"b", 2}},
      {"refresh_devices, null payload", R"({"action":"refresh_devices","payload":null})", RefreshDevices{}},
      {"refresh_devices, null payload first", R"({"payload":null,"action":"refresh_devices"})", RefreshDevices{}},
      {"other members skipped",
       R"({"v":[1,{"x":null}],"action":"set_fs","payload":{"z":{"a":[true]},"address":"a","fs":0},"w":"x"})",
       SetFs{"a", 0}},
      {"white space around", " \t\r\n{ \"action\" : \"refresh_devices\" }\n ", RefreshDevices{}},
      {"escaped names", R"({"\u0061ction":"set_\u0066s","payload":{"address":"\u00e9","fs":1}})", SetFs{"é", 1}},
      {"action as a one-member object", R"({"action":{"set_fs":null},"payload":{"address":"a","fs":1}})",
       SetFs{"a", 1}},
      {"array form", R"(["set_fs",{"address":"a","fs":1}])", SetFs{"a", 1}},
      {"array form, refresh_devices", R"(["refresh_devices",null])", RefreshDevices{}},
      {"name left out", R"({"action":"set_channel_name","payload":{"device_name":"d","channel":1}})",
       SetChannelName{"d", 1, std::nullopt}},
      {"name null", R"({"action":"set_channel_name","payload":{"device_name":"d","channel":1,"name":null}})",
       SetChannelName{"d", 1, std::nullopt}},
      {"name empty", R"({"action":"set_channel_name","payload":{"device_name":"d","channel":1,"name":""}})",
       SetChannelName{"d", 1, ""}},
      {"state empty", R"({"action":"set_channel","payload":{"address":"a","channel":0,"state":{}}})",
       SetChannel{"a", 0, state::ChannelState{}}},
      {"state as an array",
       R"({"action":"set_channel","payload":{"address":"a","channel":0,"state":[true,false,false,false,2]}})",
       SetChannel{"a", 0, from_array()}},
      {"largest channel",
       R"({"action":"set_channel_name","payload":{"device_name":"d","channel":18446744073709551615}})",
       SetChannelName{"d", 18446744073709551615u, std::nullopt}},

      // The command as a whole.
      {"empty text", "", std::string("EOF while parsing a value at line 1 column 0")},
      {"white space only", "  \n", std::string("EOF while parsing a value at line 2 column 0")},
      {"not JSON", "{action:1}", std::string("key must be a string at line 1 column 2")},
      {"second command after the first", R"({"action":"refresh_devices"}{"action":"refresh_devices"})",
       std::string("trailing characters at line 1 column 29")},
      {"a string", R"("set_fs")",
       std::string(
           R"(invalid type: string "set_fs", expected adjacently tagged enum ClientCommand at line 1 column 8)")},
      {"an empty array", "[]",
       std::string("invalid length 0, expected adjacently tagged enum ClientCommand at line 1 column 2")},
      {"an array of the action alone", R"(["refresh_devices"])",
       std::string("invalid length 1, expected adjacently tagged enum ClientCommand at line 1 column 19")},
      {"an array of three", R"(["refresh_devices",null,1])",
       std::string("invalid length 3, expected 2 elements in sequence at line 1 column 26")},
      {"no action", R"({"payload":{"fs":1}})", std::string("missing field `action` at line 1 column 20")},
      {"empty object", "{}", std::string("missing field `action` at line 1 column 2")},
      {"no payload", R"({"action":"set_fs"})", std::string("missing field `payload` at line 1 column 19")},
      {"action twice", R"({"action":"set_fs","action":"set_fs"})",
       std::string("duplicate field `action` at line 1 column 27")},
      {"payload twice", R"({"payload":null,"payload":null})",
       std::string("duplicate field `payload` at line 1 column 25")},
      {"payload again after the command", R"({"action":"refresh_devices","payload":null,"payload":null})",
       std::string("duplicate field `payload` at line 1 column 52")},
      {"unknown action", R"({"action":"SET_FS","payload":{}})",
       "unknown variant `SET_FS`, " + kActionList + " at line 1 column 18"},
      {"unknown action in the object form", R"({"action":{"fs":null}})",
       "unknown variant `fs`, " + kActionList + " at line 1 column 15"},
      {"action as a number", R"({"action":5})",
       std::string("invalid type: integer `5`, expected variant identifier at line 1 column 11")},
      {"action object with a value", R"({"action":{"set_fs":1}})",
       std::string("invalid type: integer `1`, expected unit variant at line 1 column 21")},
      {"action object of two members", R"({"action":{"set_fs":null,"set_led":null}})",
       std::string("invalid value: map, expected map with a single key at line 1 column 40")},

      // Payloads.
      {"refresh_devices with an empty object", R"({"action":"refresh_devices","payload":{}})",
       std::string("invalid type: map, expected unit variant ClientCommand::RefreshDevices at line 1 column 40")},
      {"payload an array", R"({"action":"set_fs","payload":["a",1]})",
       std::string("invalid type: sequence, expected struct variant ClientCommand::SetFs at line 1 column 36")},
      {"payload null", R"({"action":"set_interface","payload":null})",
       std::string("invalid type: null, expected struct variant ClientCommand::SetInterface at line 1 column 40")},
      {"payload a string", R"({"action":"set_channel_name","payload":"x"})",
       std::string(
           R"(invalid type: string "x", expected struct variant ClientCommand::SetChannelName at line 1 column 42)")},
      {"field left out", R"({"action":"set_mref","payload":{"address":"a","value":1}})",
       std::string("missing field `index` at line 1 column 56")},
      {"field twice", R"({"action":"set_fs","payload":{"fs":1,"address":"a","fs":1}})",
       std::string("duplicate field `fs` at line 1 column 55")},
      {"state member twice",
       R"({"action":"set_channel","payload":{"address":"a","channel":0,"state":{"pdb":1,"pdb":2}}})",
       std::string("duplicate field `pdb` at line 1 column 83")},
      {"state a string", R"({"action":"set_channel","payload":{"address":"a","channel":0,"state":"x"}})",
       std::string(R"(invalid type: string "x", expected struct ChannelState at line 1 column 72)")},

      // Values.
      {"fs 256", R"({"action":"set_fs","payload":{"address":"a","fs":256}})",
       std::string("invalid value: integer `256`, expected u8 at line 1 column 52")},
      {"fs 1.0", R"({"action":"set_fs","payload":{"address":"a","fs":1.0}})",
       std::string("invalid type: floating point `1.0`, expected u8 at line 1 column 52")},
      {"fs 1e0", R"({"action":"set_fs","payload":{"address":"a","fs":1e0}})",
       std::string("invalid type: floating point `1.0`, expected u8 at line 1 column 52")},
      {"fs quoted", R"({"action":"set_fs","payload":{"address":"a","fs":"1"}})",
       std::string(R"(invalid type: string "1", expected u8 at line 1 column 52)")},
      {"min_db -129", R"({"action":"set_pot_range","payload":{"address":"a","channel":0,"min_db":-129,"max_db":0}})",
       std::string("invalid value: integer `-129`, expected i8 at line 1 column 76")},
      {"channel -1", R"({"action":"set_channel_name","payload":{"device_name":"d","channel":-1}})",
       std::string("invalid value: integer `-1`, expected u64 at line 1 column 70")},
      {"channel beyond 64 bits",
       R"({"action":"set_channel_name","payload":{"device_name":"d","channel":18446744073709551616}})",
       std::string("invalid value: integer `18446744073709551616`, expected u64 at line 1 column 88")},
      {"value 32768", R"({"action":"set_mref","payload":{"address":"a","index":0,"value":32768}})",
       std::string("invalid value: integer `32768`, expected i16 at line 1 column 69")},
      {"locked 1", R"({"action":"set_pot_lock","payload":{"address":"a","locked":1}})",
       std::string("invalid type: integer `1`, expected a boolean at line 1 column 60")},
      {"address a number", R"({"action":"set_led","payload":{"address":5,"led":1}})",
       std::string("invalid type: integer `5`, expected a string at line 1 column 42")},
      {"state member mistyped",
       R"({"action":"set_channel","payload":{"address":"a","channel":0,"state":{"lfcut":true}}})",
       std::string("invalid type: boolean `true`, expected u8 at line 1 column 82")},
      {"lines and columns", "{\n  \"action\": \"set_fs\",\n  \"payload\": {\"address\": \"a\", \"fs\": 300}\n}",
       std::string("invalid value: integer `300`, expected u8 at line 3 column 39")},
  };
}

// Rows that expect success also cover the action given as a one-member object with a null value,
// escapes decoded in names and values, refresh_devices with its payload absent or null but not {},
// a name that is absent or null giving nullopt while an empty name is kept, and a channel of
// 2^64-1, the largest u64, while 2^64 is an error.
TEST(ClientCommand, DecodesEveryFormAndNamesEveryFault) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The whole text is parsed, so anything after the command, such as a second object, is an
    // error rather than ignored.
    auto parsed = parse_client_command(c.text);
    if (const auto* command = std::get_if<ClientCommand>(&c.expected)) {
      // On an unexpected failure the error text, with its position, is printed.
      ASSERT_TRUE(parsed.ok()) << parsed.error().text();
      // ClientCommand's operator== is used directly, so a failure names the case through the trace
      // but does not print the commands.
      EXPECT_TRUE(*parsed == *command);
    } else {
      ASSERT_FALSE(parsed.ok());
      // The whole text(), position included, must match, so a change in how columns are counted
      // fails these rows.
      EXPECT_EQ(parsed.error().text(), std::get<std::string>(c.expected));
    }
  }
}

// The payload is read from the parsed text whichever member comes first, so both orders give the
// same command or the same fault.
TEST(ClientCommand, BothKeyOrdersGiveTheSameResult) {
  // Pairs of action and payload, including payloads that fail on a value, a missing member or a
  // wrong type, a refresh_devices payload of {}, and the unknown action "nope", so the error path
  // is compared in both orders too.
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"set_fs", R"({"address":"a","fs":2})"},
      {"set_fs", R"({"address":"a","fs":256})"},
      {"set_fs", R"({"address":"a"})"},
      {"set_fs", R"([1])"},
      {"set_channel", R"({"address":"a","channel":1,"state":{"pdb":-256,"meter_hold":null,"x":[]}})"},
      {"set_channel", R"({"address":"a","channel":1,"state":{"pdb":1.5}})"},
      {"set_channel_name", R"({"device_name":"d","channel":1,"name":null})"},
      {"refresh_devices", "null"},
      {"refresh_devices", "{}"},
      {"nope", "{}"},
  };
  for (const auto& [action, payload] : commands) {
    SCOPED_TRACE(action + " " + payload);
    // Builds {"action":"<action>","payload":<payload>}; the next line builds the same two members
    // in the other order.
    auto action_first = parse_client_command(R"({"action":")" + action + R"(","payload":)" + payload + "}");
    auto payload_first = parse_client_command(R"({"payload":)" + payload + R"(,"action":")" + action + R"("})");
    // Both orders must agree on success or failure before their results are compared.
    ASSERT_EQ(action_first.ok(), payload_first.ok());
    if (action_first.ok()) {
      EXPECT_TRUE(*action_first == *payload_first);
    } else {
      // message() is compared rather than text(), because the two texts put the fault at different
      // columns.
      EXPECT_EQ(action_first.error().message(), payload_first.error().message());
    }
  }
}

TEST(ClientCommand, RefusesANestingBombWithoutCrashing) {
  // The 100000 unclosed brackets sit inside a payload that is otherwise valid; the parse must stop
  // with the depth error rather than follow them or report the missing end of input.
  const std::string bomb = R"({"action":"set_fs","payload":{"address":"a","fs":1,"x":)" + std::string(100000, '[');
  auto parsed = parse_client_command(bomb);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message(), "recursion limit exceeded");

  // The limit itself: 127 levels inside the command's object are fine.
  const std::string deep = R"({"action":"refresh_devices","x":)" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_TRUE(parse_client_command(deep).ok());
}

}  // namespace
}  // namespace vlz::wire
