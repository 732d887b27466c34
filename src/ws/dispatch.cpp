#include "ws/dispatch.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "log/log.hpp"
#include "ws/ws_target.hpp"

namespace vlz::web {
namespace {

using log::Level;
using state::AppState;

constexpr std::size_t kPreviewCharacters = 100;

// The first `count` characters of valid UTF-8 text, never a cut character.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && seen++ == count) return text.substr(0, i);
  }
  return text;
}

// A client can send commands as fast as the network carries them: the lines each command writes
// are held to a rate per client, with a count of those held back, so that one client cannot fill
// the day's log.
std::string client_text(std::uint64_t client_id) { return std::to_string(client_id); }

void log_failure(Level level, std::string_view message, std::uint64_t client_id, const Result<void>& result) {
  if (!result) {
    VLZ_LOG_PER_SOURCE(level, client_text(client_id), kWsTarget, message, {"client_id", client_id},
                       {"error", result.error()});
  }
}

// Handed to the state without waiting for it: while a switch is under way, the client's later
// requests are merged with it, so a client that floods set_interface is read at the speed it sends
// and costs a few switches a second. The failure is logged when the answer comes.
asio::awaitable<void> run(AppState& state, std::uint64_t client_id, SetInterface c) {
  VLZ_INFO_PER_SOURCE(client_text(client_id), kWsTarget, "WS command: set_interface", {"client_id", client_id},
                      {"interface", c.name});
  state.request_switch(std::move(c.name), client_text(client_id), [client_id](const Result<void>& switched) {
    log_failure(Level::Error, "WS command: set_interface failed", client_id, switched);
  });
  co_return;
}

asio::awaitable<void> run(AppState& state, std::uint64_t client_id, RefreshDevices) {
  VLZ_DEBUG_PER_SOURCE(client_text(client_id), kWsTarget, "WS command: refresh_devices", {"client_id", client_id});
  state.publish(state::DeviceList{state.list_devices()});
  co_return;
}

// Accepted and logged only: no packet goes to any device.
asio::awaitable<void> run(AppState&, std::uint64_t client_id, SendCommand c) {
  VLZ_INFO(kWsTarget, "WS command: send_command (TODO: implement UDP send)", {"client_id", client_id},
           {"target", c.address}, {"data_len", c.data.size()},
           {"data_preview", first_characters(c.data, kPreviewCharacters)});
  co_return;
}

asio::awaitable<void> run(AppState& state, std::uint64_t client_id, SetChannel c) {
  VLZ_DEBUG_PER_SOURCE(client_text(client_id), kWsTarget, "WS command: set_channel", {"client_id", client_id},
                       {"address", c.address}, {"channel", c.channel}, {"pdb", c.state.pdb});
  auto result = co_await state.set_channel(std::move(c.address), c.channel, c.state);
  log_failure(Level::Warn, "WS command: set_channel failed", client_id, result);
}

asio::awaitable<void> run(AppState& state, std::uint64_t client_id, SetPotRange c) {
  VLZ_DEBUG_PER_SOURCE(client_text(client_id), kWsTarget, "WS command: set_pot_range", {"client_id", client_id},
                       {"address", c.address}, {"channel", c.channel}, {"min_db", c.min_db}, {"max_db", c.max_db});
  auto result = co_await state.set_pot_range(std::move(c.address), c.channel, c.min_db, c.max_db);
  log_failure(Level::Warn, "WS command: set_pot_range failed", client_id, result);
}

asio::awaitable<void> run(AppState& state, std::uint64_t client_id, SetFs c) {
  VLZ_DEBUG_PER_SOURCE(client_text(client_id), kWsTarget, "WS command: set_fs", {"client_id", client_id},
                       {"address", c.address}, {"fs", c.fs});
  auto result = co_await state.set_fs(std::move(c.address), c.fs);
  log_failure(Level::Warn, "WS command: set_fs failed", client_id, result);
}

asio::awaitable<void> run(AppState& state, std::uint64_t client_id, SetLed c) {
  VLZ_LOG_PER_SOURCE(Level::Trace, client_text(client_id), kWsTarget, "WS command: set_led", {"client_id", client_id},
                     {"address", c.address}, {"led", c.led});
  auto result = co_await state.set_led(std::move(c.address), c.led);
  log_failure(Level::Warn, "WS command: set_led failed", client_id, result);
}

asio::awaitable<void> run(AppState& state, std::uint64_t client_id, SetPotLock c) {
  VLZ_DEBUG_PER_SOURCE(client_text(client_id), kWsTarget, "WS command: set_pot_lock", {"client_id", client_id},
                       {"address", c.address}, {"locked", c.locked});
  auto result = co_await state.set_pot_lock(std::move(c.address), c.locked);
  log_failure(Level::Warn, "WS command: set_pot_lock failed", client_id, result);
}

asio::awaitable<void> run(AppState& state, std::uint64_t client_id, SetMref c) {
  VLZ_DEBUG_PER_SOURCE(client_text(client_id), kWsTarget, "WS command: set_mref", {"client_id", client_id},
                       {"address", c.address}, {"index", c.index}, {"value", c.value});
  auto result = co_await state.set_mref(std::move(c.address), c.index, c.value);
  log_failure(Level::Warn, "WS command: set_mref failed", client_id, result);
}

// The operation refuses out-of-bounds edits with its own warning; only an edit refused for one
// device too many or for the size of the saved file comes back as an error.
asio::awaitable<void> run(AppState& state, std::uint64_t client_id, SetChannelName c) {
  VLZ_DEBUG_PER_SOURCE(client_text(client_id), kWsTarget, "WS command: set_channel_name", {"client_id", client_id},
                       {"device_name", c.device_name}, {"channel", c.channel}, {"name", log::debug(c.name)});
  log_failure(Level::Warn, "WS command: set_channel_name failed", client_id,
              state.set_channel_name(c.device_name, c.channel, std::move(c.name)));
  co_return;
}

}  // namespace

asio::awaitable<void> dispatch_client_command(std::shared_ptr<state::AppState> state, std::uint64_t client_id,
                                              ClientCommand command) {
  // Named, not a temporary inside the co_await: g++ 12 destroys such a lambda's captures twice.
  auto start = [&](auto& c) { return run(*state, client_id, std::move(c)); };
  asio::awaitable<void> operation = std::visit(start, command);
  co_await std::move(operation);
}

}  // namespace vlz::web
