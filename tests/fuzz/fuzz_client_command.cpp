// Arbitrary bytes as one WebSocket text frame through the client-command reader. Checks: a refusal
// names its fault and a place inside the text; whatever is accepted is JSON that nlohmann accepts
// too; and an accepted command written back with "action" first, with "payload" first and as an
// array reads back as the same command.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "util/json_writer.hpp"
#include "wire/client_command.hpp"

namespace {

using namespace vlz::wire;
using vlz::json::Writer;

// Traps instead of returning, so the fuzzer records any broken rule as a crash at the check that
// failed.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

// Indexed by ClientCommand's variant index in write_command, so the order must follow the
// variant's alternatives; a name in the wrong slot would make the round trip read back a different
// command or fail.
constexpr std::array<std::string_view, std::variant_size_v<ClientCommand>> kActions = {
    "set_interface", "refresh_devices", "send_command", "set_channel", "set_pot_range",
    "set_fs",        "set_led",         "set_pot_lock", "set_mref",    "set_channel_name",
};

// Infinite meters (a number beyond float's range) are written as a number that reads back as one.
void meter(Writer& w, std::optional<float> v) {
  if (v && std::isinf(*v)) {
    // The sign is kept: +inf is written as 3.5e38 and -inf as -3.5e38.
    w.raw(*v > 0 ? "3.5e38" : "-3.5e38");
  } else {
    w.f32(v);
  }
}

// Writes the channel strip under the member names the reader expects; a member left out or
// misnamed would make the round-trip check fail for SetChannel.
void write_state(Writer& w, const vlz::state::ChannelState& c) {
  w.begin_object();
  const auto& incfg = c.incfg;
  w.member("power", incfg.power).member("phantom", incfg.phantom).member("pad", incfg.pad).member("phase", incfg.phase);
  w.member("lfcut", incfg.lfcut).member("bypass", incfg.bypass).member("link_id", incfg.link_id);
  w.member("link_offset_pdb", c.link_offset_pdb).member("pdb", c.pdb);
  w.member("pot_min_pdb", c.pot_min_pdb).member("pot_max_pdb", c.pot_max_pdb);
  w.key("meter_peak");
  meter(w, c.meter_peak);
  w.key("meter_hold");
  meter(w, c.meter_hold);
  w.member("overload", c.overload);
  w.end_object();
}

// std::visit calls the overload that matches the command's alternative. RefreshDevices carries no
// data, so its payload is written as null.
struct PayloadWriter {
  Writer& w;
  void operator()(const SetInterface& c) { w.begin_object().member("name", c.name).end_object(); }
  void operator()(const RefreshDevices&) { w.null(); }
  void operator()(const SendCommand& c) {
    w.begin_object().member("address", c.address).member("data", c.data).end_object();
  }
  void operator()(const SetChannel& c) {
    w.begin_object().member("address", c.address).member("channel", c.channel).key("state");
    write_state(w, c.state);
    w.end_object();
  }
  void operator()(const SetPotRange& c) {
    w.begin_object().member("address", c.address).member("channel", c.channel);
    w.member("min_db", c.min_db).member("max_db", c.max_db).end_object();
  }
  void operator()(const SetFs& c) { w.begin_object().member("address", c.address).member("fs", c.fs).end_object(); }
  void operator()(const SetLed& c) { w.begin_object().member("address", c.address).member("led", c.led).end_object(); }
  void operator()(const SetPotLock& c) {
    w.begin_object().member("address", c.address).member("locked", c.locked).end_object();
  }
  void operator()(const SetMref& c) {
    w.begin_object().member("address", c.address).member("index", c.index).member("value", c.value).end_object();
  }
  void operator()(const SetChannelName& c) {
    w.begin_object().member("device_name", c.device_name).member("channel", c.channel);
    w.key("name").optional_string(c.name).end_object();
  }
};

// The three encodings the reader must accept alike: an object with "action" before "payload", an
// object with "payload" before "action", and a two-element array.
enum class Form { ActionFirst, PayloadFirst, Array };

std::string write_command(const ClientCommand& command, Form form) {
  std::string text;
  Writer w(text);
  const std::string_view action = kActions[command.index()];
  if (form == Form::Array) {
    // Array form: [action, payload], with no member names.
    w.begin_array().string(action);
    std::visit(PayloadWriter{w}, command);
    w.end_array();
    return text;
  }
  w.begin_object();
  // Only one of this line and the "action" line after the payload writes anything, which checks
  // that the reader does not depend on member order.
  if (form == Form::ActionFirst) w.member("action", action);
  w.key("payload");
  std::visit(PayloadWriter{w}, command);
  if (form == Form::PayloadFirst) w.member("action", action);
  w.end_object();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_client_command(text);
  if (!parsed) {
    const auto& e = parsed.error();
    check(!e.message().empty());
    check(e.position().line >= 1);
    // A line number can be at most one more than the number of newlines; for example, "a\nb" has
    // one newline, so the line must be 1 or 2.
    check(e.position().line <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    check(e.position().column <= text.size());
    check(e.text().ends_with(" at line " + std::to_string(e.position().line) + " column " +
                             std::to_string(e.position().column)));
    return 0;
  }
  // Anything the command reader accepts must be JSON by nlohmann's stricter independent check as
  // well.
  check(nlohmann::json::accept(text));
  for (Form form : {Form::ActionFirst, Form::PayloadFirst, Form::Array}) {
    auto again = parse_client_command(write_command(*parsed, form));
    // Each form must parse again and compare equal, field by field, to the first parse.
    check(again.ok() && *again == *parsed);
  }
  return 0;
}
