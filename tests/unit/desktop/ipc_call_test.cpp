/*
 * Checks that parse_ipc_message reads a JSON object with "cmd" and "args" into one of five command
 * types, and that ipc_reply_json wraps a result as a reply object. Parsing ignores key order and
 * extra keys, lets commands without arguments take any args value, and requires string arguments
 * to be present and of string type. Failures come back as error text whose exact wording the tests
 * pin: unknown commands, missing or mistyped keys, a missing command name, and text that is not
 * JSON.
 */
#include "desktop/ipc_call.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vlz::desktop {
namespace {

// GetState, GetDevices and ListInterfaces carry no fields; holds_alternative confirms which one
// was chosen.
TEST(ParseIpcMessage, TheFiveCommandsWithTheirArguments) {
  EXPECT_TRUE(std::holds_alternative<GetState>(parse_ipc_message(R"({"cmd":"cmd_get_state","args":{}})").value()));
  EXPECT_TRUE(std::holds_alternative<GetDevices>(parse_ipc_message(R"({"cmd":"cmd_get_devices","args":{}})").value()));
  // Commands without arguments ignore whatever comes with them.
  EXPECT_TRUE(std::holds_alternative<ListInterfaces>(
      parse_ipc_message(R"({"cmd":"cmd_list_interfaces","args":{"ifaceName":5,"x":[1]}})").value()));
  // args need not even be an object when the command reads nothing from it.
  EXPECT_TRUE(std::holds_alternative<GetState>(parse_ipc_message(R"({"cmd":"cmd_get_state","args":7})").value()));

  // Only the key the command needs is read, so the numeric url next to ifaceName is ignored.
  const auto set = parse_ipc_message(R"({"cmd":"cmd_set_interface","args":{"ifaceName":"eth0","url":1}})");
  ASSERT_TRUE(set);
  EXPECT_EQ(std::get<SetInterface>(*set).iface_name, "eth0");
  const auto open = parse_ipc_message(R"({"args":{"url":"https://a\u00e9/"},"cmd":"cmd_open_external"})");
  ASSERT_TRUE(open);
  EXPECT_EQ(std::get<OpenExternal>(*open).url, "https://a\u00e9/");
  // An empty name passes parsing; whether such an interface exists is left to the command itself.
  const auto empty = parse_ipc_message(R"({"cmd":"cmd_set_interface","args":{"ifaceName":""}})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<SetInterface>(*empty).iface_name, "");
}

struct RefusalCase {
  const char* message;
  const char* error;
};

class IpcRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(IpcRefusal, NamesWhatIsWrong) {
  const auto parsed = parse_ipc_message(GetParam().message);
  ASSERT_FALSE(parsed) << GetParam().message;
  EXPECT_EQ(parsed.error(), GetParam().error);
}

// Argument errors share the prefix "invalid args `key` for command `name`: ". A key that is
// absent, misspelled, or inside non-object args reads as missing, while null, a number or an array
// reads as "expected a string". The double space in the second case is the trailing space kept
// from the command name.
INSTANTIATE_TEST_SUITE_P(Messages, IpcRefusal,
                         ::testing::Values(
                             // Names are matched whole and byte for byte.
                             RefusalCase{R"({"cmd":"CMD_GET_STATE","args":{}})", "command CMD_GET_STATE not found"},
                             RefusalCase{R"({"cmd":"cmd_get_state ","args":{}})", "command cmd_get_state  not found"},
                             RefusalCase{R"({"cmd":"get_state","args":{}})", "command get_state not found"},
                             RefusalCase{R"({"cmd":"","args":{}})", "command  not found"},
                             // Plugin commands are not ours to run.
                             RefusalCase{R"({"cmd":"plugin:opener|open_url","args":{"url":"https://a"}})",
                                         "command plugin:opener|open_url not found"},
                             RefusalCase{R"({"cmd":"cmd_set_interface","args":{}})",
                                         "invalid args `ifaceName` for command `cmd_set_interface`: "
                                         "command cmd_set_interface missing "
                                         "required key ifaceName"},
                             RefusalCase{R"({"cmd":"cmd_set_interface","args":{"ifaceName":null}})",
                                         "invalid args `ifaceName` for command `cmd_set_interface`: "
                                         "expected a string"},
                             RefusalCase{R"({"cmd":"cmd_set_interface","args":{"ifaceName":3}})",
                                         "invalid args `ifaceName` for command `cmd_set_interface`: "
                                         "expected a string"},
                             RefusalCase{R"({"cmd":"cmd_set_interface","args":{"iface_name":"eth0"}})",
                                         "invalid args `ifaceName` for command `cmd_set_interface`: command "
                                         "cmd_set_interface missing "
                                         "required key ifaceName"},
                             RefusalCase{R"({"cmd":"cmd_open_external","args":{"url":["https://a"]}})",
                                         "invalid args `url` for command `cmd_open_external`: expected a "
                                         "string"},
                             RefusalCase{R"({"cmd":"cmd_open_external","args":"https://a"})",
                                         "invalid args `url` for command `cmd_open_external`: "
                                         "command cmd_open_external missing "
                                         "required key url"},
                             RefusalCase{R"({"args":{}})", "invalid IPC message: no command name"},
                             RefusalCase{R"({"cmd":1})", "invalid IPC message: no command name"}));

// Only the prefix is pinned, since the rest of the text comes from the JSON parser.
TEST(ParseIpcMessage, TextThatIsNotJsonIsRefused) {
  const auto parsed = parse_ipc_message("{\"cmd\":");
  ASSERT_FALSE(parsed);
  EXPECT_TRUE(parsed.error().starts_with("invalid IPC message: ")) << parsed.error();
}

// A success string is placed under "ok" as raw JSON, not quoted, so callers must pass valid JSON
// text; an error is escaped as a JSON string under "error".
TEST(IpcReplyJson, WrapsTheValueOrTheErrorText) {
  EXPECT_EQ(ipc_reply_json(std::string("null")), R"({"ok":null})");
  EXPECT_EQ(ipc_reply_json(std::string(R"({"devices":[]})")), R"({"ok":{"devices":[]}})");
  // The double quote inside the error text is escaped in the reply.
  EXPECT_EQ(ipc_reply_json(Result<std::string>(fail("Interface 'a\"b' not found"))),
            R"({"error":"Interface 'a\"b' not found"})");
  // Error texts of the system may hold any bytes; the reply stays valid JSON.
  EXPECT_EQ(ipc_reply_json(Result<std::string>(fail("bad \xff"))), "{\"error\":\"bad \xef\xbf\xbd\"}");
}

}  // namespace
}  // namespace vlz::desktop
