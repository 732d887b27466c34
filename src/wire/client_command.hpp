#pragma once
// What a WebSocket client asks for: one command per text frame, a JSON object with the action's
// name under "action" and its fields under "payload" (either member first), or the two-element
// array [action, payload]. parse_client_command is the only way in; it is all or nothing.
// Plain values and a pure function; thread-safe. No Asio here, so the fuzz target links it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "state/channel_state.hpp"
#include "util/json_error.hpp"
#include "util/result.hpp"

namespace vlz::wire {

struct SetInterface {
  std::string name;
  bool operator==(const SetInterface&) const = default;
};
struct RefreshDevices {
  bool operator==(const RefreshDevices&) const = default;
};
struct SendCommand {
  std::string address;
  std::string data;
  bool operator==(const SendCommand&) const = default;
};
struct SetChannel {
  std::string address;
  std::uint64_t channel = 0;
  state::ChannelState state;
  bool operator==(const SetChannel&) const = default;
};
struct SetPotRange {
  std::string address;
  std::uint64_t channel = 0;
  std::int8_t min_db = 0;  // whole dB
  std::int8_t max_db = 0;  // whole dB
  bool operator==(const SetPotRange&) const = default;
};
struct SetFs {
  std::string address;
  std::uint8_t fs = 0;
  bool operator==(const SetFs&) const = default;
};
struct SetLed {
  std::string address;
  std::uint8_t led = 0;
  bool operator==(const SetLed&) const = default;
};
struct SetPotLock {
  std::string address;
  bool locked = false;
  bool operator==(const SetPotLock&) const = default;
};
struct SetMref {
  std::string address;
  std::uint8_t index = 0;
  std::int16_t value = 0;  // 1/256 dB
  bool operator==(const SetMref&) const = default;
};
struct SetChannelName {
  std::string device_name;
  std::uint64_t channel = 0;
  std::optional<std::string> name;  // absent: clear the name
  bool operator==(const SetChannelName&) const = default;
};

// In the order of the action names that an unknown action's error lists.
using ClientCommand = std::variant<SetInterface, RefreshDevices, SendCommand, SetChannel, SetPotRange, SetFs, SetLed,
                                   SetPotLock, SetMref, SetChannelName>;

// The command in `text`, or the first problem found, whose text() reads
// "<what was wrong> at line L column C".
Result<ClientCommand, json::Error> parse_client_command(std::string_view text);

}  // namespace vlz::wire
