/*
 * Parses a page's JSON message into one of five typed commands, and wraps a command's outcome as
 * the JSON reply. parse_ipc_message reads "cmd" and, for the two commands that need one, a string
 * under "args". ipc_reply_json places a success as raw JSON under "ok" and a failure as an escaped
 * string under "error".
 */
#include "desktop/ipc_call.hpp"

#include "util/json_reader.hpp"
#include "util/json_writer.hpp"

namespace vlz::desktop {
namespace {

const json::Value* member(const json::Value& object, std::string_view key) {
  // A message that is not an object counts as having no command.
  if (!object.is_object()) return nullptr;
  for (const auto& m : object.members()) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// The string under `key` in the argument object; the refusal names the key and the command.
Result<std::string> string_argument(const std::string& command, const json::Value* args, std::string_view key) {
  const std::string refusal = "invalid args `" + std::string(key) + "` for command `" + command + "`: ";
  const json::Value* value = args != nullptr ? member(*args, key) : nullptr;
  // A missing args object and a missing key give the same refusal: "invalid args `url` for command
  // `cmd_open_external`: command cmd_open_external missing required key url".
  if (value == nullptr) return fail(refusal + "command " + command + " missing required key " + std::string(key));
  if (value->kind() != json::Value::Kind::String) return fail(refusal + "expected a string");
  return value->as_string();
}

}  // namespace

Result<IpcCommand> parse_ipc_message(std::string_view message) {
  auto parsed = json::parse(message);
  if (!parsed) return fail("invalid IPC message: " + parsed.error().text());
  const json::Value* cmd = member(*parsed, "cmd");
  if (cmd == nullptr || cmd->kind() != json::Value::Kind::String) return fail("invalid IPC message: no command name");
  const std::string& command = cmd->as_string();
  const json::Value* args = member(*parsed, "args");

  // Any args sent with these three commands are ignored.
  if (command == "cmd_get_state") return IpcCommand{GetState{}};
  if (command == "cmd_get_devices") return IpcCommand{GetDevices{}};
  if (command == "cmd_list_interfaces") return IpcCommand{ListInterfaces{}};
  if (command == "cmd_set_interface") {
    auto name = string_argument(command, args, "ifaceName");
    if (!name) return fail(name.error());
    return IpcCommand{SetInterface{std::move(name).value()}};
  }
  if (command == "cmd_open_external") {
    auto url = string_argument(command, args, "url");
    if (!url) return fail(url.error());
    return IpcCommand{OpenExternal{std::move(url).value()}};
  }
  return fail("command " + command + " not found");
}

std::string ipc_reply_json(const Result<std::string>& outcome) {
  std::string text;
  if (outcome) {
    // The answer is copied unescaped, so it must already be JSON; "[1]" becomes {"ok":[1]}.
    text.reserve(outcome->size() + 8);
    text += "{\"ok\":";
    text += *outcome;
    text += '}';
  } else {
    text += "{\"error\":\"";
    json::append_escaped_lossy(text, outcome.error());
    text += "\"}";
  }
  return text;
}

}  // namespace vlz::desktop
