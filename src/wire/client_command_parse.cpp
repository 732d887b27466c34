// The client-command reader. The frame's text is parsed into a tree first (syntax, nesting
// depth), then the command is read from the tree in document order, so "payload" before
// "action" gives exactly what "action" before "payload" gives, error texts included.
#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "util/json_reader.hpp"
#include "wire/channel_state_reader.hpp"
#include "wire/client_command.hpp"

namespace vlz::wire {
namespace {

using json::Field;
using json::Status;
using json::StructShape;
using json::Value;

// The expected-kind text that errors give when the frame is neither an object nor an array, or
// when the array has the wrong length.
constexpr std::string_view kCommandExpected = "adjacently tagged enum ClientCommand";

// In ClientCommand's variant order.
constexpr std::array<std::string_view, std::variant_size_v<ClientCommand>> kActions = {
    "set_interface", "refresh_devices", "send_command", "set_channel", "set_pot_range",
    "set_fs",        "set_led",         "set_pot_lock", "set_mref",    "set_channel_name",
};

// The variant index of command type T, which is also its action's index in kActions.
template <class T, std::size_t I = 0>
constexpr std::size_t index_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, ClientCommand>, T>) {
    return I;
  } else {
    return index_of<T, I + 1>();
  }
}

// The order of each list fixes the field index that the matching lambda in read_payload branches
// on.
constexpr Field kSetInterfaceFields[] = {{"name"}};
constexpr Field kSendCommandFields[] = {{"address"}, {"data"}};
constexpr Field kSetChannelFields[] = {{"address"}, {"channel"}, {"state"}};
constexpr Field kSetPotRangeFields[] = {{"address"}, {"channel"}, {"min_db"}, {"max_db"}};
constexpr Field kSetFsFields[] = {{"address"}, {"fs"}};
constexpr Field kSetLedFields[] = {{"address"}, {"led"}};
constexpr Field kSetPotLockFields[] = {{"address"}, {"locked"}};
constexpr Field kSetMrefFields[] = {{"address"}, {"index"}, {"value"}};
// The name field is marked false, which makes it optional, in line with SetChannelName::name being
// a std::optional.
constexpr Field kSetChannelNameFields[] = {{"device_name"}, {"channel"}, {"name", false}};

constexpr StructShape kSetInterface{"struct variant ClientCommand::SetInterface", kSetInterfaceFields};
constexpr StructShape kSendCommand{"struct variant ClientCommand::SendCommand", kSendCommandFields};
constexpr StructShape kSetChannel{"struct variant ClientCommand::SetChannel", kSetChannelFields};
constexpr StructShape kSetPotRange{"struct variant ClientCommand::SetPotRange", kSetPotRangeFields};
constexpr StructShape kSetFs{"struct variant ClientCommand::SetFs", kSetFsFields};
constexpr StructShape kSetLed{"struct variant ClientCommand::SetLed", kSetLedFields};
constexpr StructShape kSetPotLock{"struct variant ClientCommand::SetPotLock", kSetPotLockFields};
constexpr StructShape kSetMref{"struct variant ClientCommand::SetMref", kSetMrefFields};
constexpr StructShape kSetChannelName{"struct variant ClientCommand::SetChannelName", kSetChannelNameFields};

using CommandResult = Result<ClientCommand, json::Error>;

// Reads `payload` as the struct `shape` into `command`; read_field(command, index, value) reads
// one field.
template <class Command, class ReadField>
CommandResult read_fields(const Value& payload, const StructShape& shape, Command command, ReadField read_field) {
  // read_struct calls the lambda once for each member it finds, with that member's index. The
  // command is held by value here and is moved into the variant only if every field read
  // succeeded.
  const Status status = json::read_struct(
      payload, shape, [&](std::size_t field, const Value& v) { return read_field(command, field, v); });
  if (!status) return fail(status.error());
  return ClientCommand(std::move(command));
}

// Turns read_channel_state's Result into a Status so that it fits the per-field callback; on
// failure, out is left untouched.
Status read_channel_state_to(const Value& v, state::ChannelState& out) {
  auto r = read_channel_state(v);
  if (!r) return fail(r.error());
  out = *r;
  return {};
}

// Dispatches on the variant index that read_action found. The case labels come from index_of, so
// each case stays with its type as long as kActions is reordered together with ClientCommand.
CommandResult read_payload(std::size_t action, const Value& payload) {
  switch (action) {
    case index_of<SetInterface>():
      return read_fields(payload, kSetInterface, SetInterface{},
                         [](SetInterface& c, std::size_t, const Value& v) { return json::read_to(v, c.name); });
    case index_of<RefreshDevices>():
      // RefreshDevices carries no fields, so only a null payload is accepted here; read_object
      // handles the case where the payload is missing altogether.
      if (!payload.is_null()) return fail(json::invalid_type(payload, "unit variant ClientCommand::RefreshDevices"));
      return ClientCommand(RefreshDevices{});
    case index_of<SendCommand>():
      return read_fields(payload, kSendCommand, SendCommand{}, [](SendCommand& c, std::size_t f, const Value& v) {
        // Two-field commands tell their fields apart by index alone: 0 is address, and any other
        // index is the second field.
        return f == 0 ? json::read_to(v, c.address) : json::read_to(v, c.data);
      });
    case index_of<SetChannel>():
      return read_fields(payload, kSetChannel, SetChannel{}, [](SetChannel& c, std::size_t f, const Value& v) {
        if (f == 0) return json::read_to(v, c.address);
        if (f == 1) return json::read_to(v, c.channel);
        return read_channel_state_to(v, c.state);
      });
    case index_of<SetPotRange>():
      return read_fields(payload, kSetPotRange, SetPotRange{}, [](SetPotRange& c, std::size_t f, const Value& v) {
        if (f == 0) return json::read_to(v, c.address);
        if (f == 1) return json::read_to(v, c.channel);
        if (f == 2) return json::read_to(v, c.min_db);
        return json::read_to(v, c.max_db);
      });
    case index_of<SetFs>():
      return read_fields(payload, kSetFs, SetFs{}, [](SetFs& c, std::size_t f, const Value& v) {
        return f == 0 ? json::read_to(v, c.address) : json::read_to(v, c.fs);
      });
    case index_of<SetLed>():
      return read_fields(payload, kSetLed, SetLed{}, [](SetLed& c, std::size_t f, const Value& v) {
        return f == 0 ? json::read_to(v, c.address) : json::read_to(v, c.led);
      });
    case index_of<SetPotLock>():
      return read_fields(payload, kSetPotLock, SetPotLock{}, [](SetPotLock& c, std::size_t f, const Value& v) {
        return f == 0 ? json::read_to(v, c.address) : json::read_to(v, c.locked);
      });
    case index_of<SetMref>():
      return read_fields(payload, kSetMref, SetMref{}, [](SetMref& c, std::size_t f, const Value& v) {
        if (f == 0) return json::read_to(v, c.address);
        if (f == 1) return json::read_to(v, c.index);
        return json::read_to(v, c.value);
      });
    // Reached only with the last index, because find_action returns only indices below
    // kActions.size().
    default:  // SetChannelName, the last action
      return read_fields(payload, kSetChannelName, SetChannelName{},
                         [](SetChannelName& c, std::size_t f, const Value& v) {
                           if (f == 0) return json::read_to(v, c.device_name);
                           if (f == 1) return json::read_to(v, c.channel);
                           return json::read_to(v, c.name);
                         });
  }
}

// A linear search over the ten names. An unknown name gives an error that lists every action name,
// placed at the position of the name.
Result<std::size_t, json::Error> find_action(std::string_view name, json::Position at) {
  for (std::size_t i = 0; i < kActions.size(); ++i) {
    if (kActions[i] == name) return i;
  }
  return fail(json::unknown_variant(name, kActions, at));
}

// The action: its name as a string, or an object whose one member is named by it and is null.
Result<std::size_t, json::Error> read_action(const Value& v) {
  // Example: "set_fs" gives index 5, and so does {"set_fs": null}. {"set_fs": 1} fails as not a
  // unit variant, and {} or an object with two members fails as not a single-key map.
  if (v.kind() == Value::Kind::String) return find_action(v.as_string(), v.position());
  if (!v.is_object()) return fail(json::invalid_type(v, "variant identifier"));
  const auto& members = v.members();
  if (members.size() != 1) return fail(json::invalid_value(v, "map with a single key"));
  auto action = find_action(members.front().key, members.front().key_position);
  // An unknown name is reported before the member's value is looked at.
  if (!action) return action;
  if (!members.front().value.is_null()) return fail(json::invalid_type(members.front().value, "unit variant"));
  return action;
}

// {"action": ..., "payload": ...}, other members skipped. The payload is read as soon as both
// are known, so errors come in document order whichever member comes first.
CommandResult read_object(const Value& root) {
  // The action's index, a pointer to the payload's value inside root, and the command once both
  // are known.
  std::optional<std::size_t> action;
  const Value* payload = nullptr;
  std::optional<ClientCommand> command;
  for (const json::Member& m : root.members()) {
    if (m.key == "action") {
      // A second "action" is reported at its key before its value is read.
      if (action) return fail(json::duplicate_field("action", m.key_position));
      auto read = read_action(m.value);
      if (!read) return fail(read.error());
      action = *read;
    } else if (m.key == "payload") {
      if (payload) return fail(json::duplicate_field("payload", m.key_position));
      payload = &m.value;
    } else {
      // Other keys skip the payload read below.
      continue;
    }
    // This runs only once, when the second of the two members arrives, because a repeat of either
    // member returns earlier. For example, with {"payload":{...},"action":"set_fs"}, a bad payload
    // is reported only after the action reads correctly.
    if (action && payload && !command) {
      auto read = read_payload(*action, *payload);
      if (!read) return read;
      command = std::move(*read);
    }
  }
  // A missing action is reported before a missing payload, at the position of the object.
  if (!action) return fail(json::missing_field("action", root.position()));
  if (command) return std::move(*command);
  // Only RefreshDevices may leave out the payload: {"action":"refresh_devices"} gives
  // RefreshDevices, while {"action":"set_fs"} fails with a missing "payload".
  if (*action == index_of<RefreshDevices>()) return ClientCommand(RefreshDevices{});
  return fail(json::missing_field("payload", root.position()));
}

// [action, payload].
CommandResult read_array(const Value& root) {
  const auto& items = root.items();
  // [] reports length 0, and [action] reports length 1, but only once the action itself has read
  // correctly.
  if (items.empty()) return fail(json::invalid_length(0, root.position(), kCommandExpected));
  auto action = read_action(items[0]);
  if (!action) return fail(action.error());
  if (items.size() < 2) return fail(json::invalid_length(1, root.position(), kCommandExpected));
  auto command = read_payload(*action, items[1]);
  if (!command) return command;
  // Extra elements are reported only after the payload has been read, so for [a, p, x] with a bad
  // p, the payload's error is the one returned.
  if (items.size() > 2) return fail(json::invalid_length(items.size(), root.position(), "2 elements in sequence"));
  return command;
}

}  // namespace

Result<ClientCommand, json::Error> parse_client_command(std::string_view text) {
  auto doc = json::parse(text);
  // Text that is not valid JSON fails here with the parser's error, before any command is read.
  if (!doc) return fail(doc.error());
  if (doc->is_object()) return read_object(*doc);
  if (doc->is_array()) return read_array(*doc);
  // Any other top-level value, such as a string or a number, is a type error that names the
  // expected enum.
  return fail(json::invalid_type(*doc, kCommandExpected));
}

}  // namespace vlz::wire
