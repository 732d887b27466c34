#pragma once
// The window page's calls of the program's commands, as the bridge script posts them: the JSON text
// {"cmd": name, "args": argument object}. The five command names, the arguments each reads, the
// bridge's own refusals and the JSON text of a reply. Pure; any thread.
#include <string>
#include <string_view>
#include <variant>

#include "util/result.hpp"

namespace vlz::desktop {

struct GetState {};
struct GetDevices {};
struct ListInterfaces {};
struct SetInterface {
  std::string iface_name;
};
struct OpenExternal {
  std::string url;
};

using IpcCommand = std::variant<GetState, GetDevices, ListInterfaces, SetInterface, OpenExternal>;

// Matches the call's name byte for byte with the five names and reads its arguments. Fails with the
// bridge's refusal, which the page receives as the call's error: "command {name} not found" for any
// other name, "invalid args `{key}` for command `{name}`: ..." for an argument that is missing or
// not a string, "invalid IPC message: ..." for a message the bridge script never sends. The
// commands without arguments do not look at the arguments at all.
Result<IpcCommand> parse_ipc_message(std::string_view message);

// What the bridge script receives for a call: {"ok": <the JSON value>} or {"error": "<text>"}.
std::string ipc_reply_json(const Result<std::string>& outcome);

}  // namespace vlz::desktop
