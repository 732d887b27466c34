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
using wire::ClientCommand;
using wire::RefreshDevices;
using wire::SendCommand;
using wire::SetChannel;
using wire::SetChannelName;
using wire::SetFs;
using wire::SetInterface;
using wire::SetLed;
using wire::SetMref;
using wire::SetPotLock;
using wire::SetPotRange;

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

void log_failure(Level level, std::string_view message, const CommandSender& sender, const Result<void>& result) {
  if (!result) {
    VLZ_LOG_PER_SOURCE(level, sender.address, kWsTarget, message, {"client_id", sender.client_id},
                       {"error", result.error()});
  }
}

// Handed to the state without waiting for it: while a switch is under way, the client's later
// requests are merged with it, so a client that floods set_interface is read at the speed it sends
// and costs a few switches a second. The failure is logged when the answer comes.
asio::awaitable<void> run(AppState& state, const CommandSender& sender, SetInterface c) {
  VLZ_INFO_PER_SOURCE(sender.address, kWsTarget, "WS command: set_interface", {"client_id", sender.client_id},
                      {"interface", c.name});
  state.request_switch(std::move(c.name), sender.address,
                       [asker = CommandSender{sender.client_id, sender.address, {}}](const Result<void>& switched) {
                         log_failure(Level::Error, "WS command: set_interface failed", asker, switched);
                       });
  co_return;
}

// The list goes to every client, and requests that come close together share one: asking never
// waits.
asio::awaitable<void> run(AppState& state, CommandSender& sender, RefreshDevices) {
  VLZ_DEBUG_PER_SOURCE(sender.address, kWsTarget, "WS command: refresh_devices", {"client_id", sender.client_id});
  sender.list_due = state.ask_for_device_list(co_await asio::this_coro::executor);
}

// Accepted and logged only: no packet goes to any device.
asio::awaitable<void> run(AppState&, const CommandSender& sender, SendCommand c) {
  VLZ_INFO_PER_SOURCE(sender.address, kWsTarget, "WS command: send_command (TODO: implement UDP send)",
                      {"client_id", sender.client_id}, {"target", c.address}, {"data_len", c.data.size()},
                      {"data_preview", first_characters(c.data, kPreviewCharacters)});
  co_return;
}

asio::awaitable<void> run(AppState& state, const CommandSender& sender, SetChannel c) {
  VLZ_DEBUG_PER_SOURCE(sender.address, kWsTarget, "WS command: set_channel", {"client_id", sender.client_id},
                       {"address", c.address}, {"channel", c.channel}, {"pdb", c.state.pdb});
  auto result = co_await state.set_channel(std::move(c.address), c.channel, c.state);
  log_failure(Level::Warn, "WS command: set_channel failed", sender, result);
}

asio::awaitable<void> run(AppState& state, const CommandSender& sender, SetPotRange c) {
  VLZ_DEBUG_PER_SOURCE(sender.address, kWsTarget, "WS command: set_pot_range", {"client_id", sender.client_id},
                       {"address", c.address}, {"channel", c.channel}, {"min_db", c.min_db}, {"max_db", c.max_db});
  auto result = co_await state.set_pot_range(std::move(c.address), c.channel, c.min_db, c.max_db);
  log_failure(Level::Warn, "WS command: set_pot_range failed", sender, result);
}

asio::awaitable<void> run(AppState& state, const CommandSender& sender, SetFs c) {
  VLZ_DEBUG_PER_SOURCE(sender.address, kWsTarget, "WS command: set_fs", {"client_id", sender.client_id},
                       {"address", c.address}, {"fs", c.fs});
  auto result = co_await state.set_fs(std::move(c.address), c.fs);
  log_failure(Level::Warn, "WS command: set_fs failed", sender, result);
}

asio::awaitable<void> run(AppState& state, const CommandSender& sender, SetLed c) {
  VLZ_TRACE_PER_SOURCE(sender.address, kWsTarget, "WS command: set_led", {"client_id", sender.client_id},
                       {"address", c.address}, {"led", c.led});
  auto result = co_await state.set_led(std::move(c.address), c.led);
  log_failure(Level::Warn, "WS command: set_led failed", sender, result);
}

asio::awaitable<void> run(AppState& state, const CommandSender& sender, SetPotLock c) {
  VLZ_DEBUG_PER_SOURCE(sender.address, kWsTarget, "WS command: set_pot_lock", {"client_id", sender.client_id},
                       {"address", c.address}, {"locked", c.locked});
  auto result = co_await state.set_pot_lock(std::move(c.address), c.locked);
  log_failure(Level::Warn, "WS command: set_pot_lock failed", sender, result);
}

asio::awaitable<void> run(AppState& state, const CommandSender& sender, SetMref c) {
  VLZ_DEBUG_PER_SOURCE(sender.address, kWsTarget, "WS command: set_mref", {"client_id", sender.client_id},
                       {"address", c.address}, {"index", c.index}, {"value", c.value});
  auto result = co_await state.set_mref(std::move(c.address), c.index, c.value);
  log_failure(Level::Warn, "WS command: set_mref failed", sender, result);
}

// The operation refuses out-of-bounds edits with its own warning, held to the sender's rate; only an
// edit refused for one device too many or for the size of the saved file comes back as an error.
asio::awaitable<void> run(AppState& state, const CommandSender& sender, SetChannelName c) {
  VLZ_DEBUG_PER_SOURCE(sender.address, kWsTarget, "WS command: set_channel_name", {"client_id", sender.client_id},
                       {"device_name", c.device_name}, {"channel", c.channel}, {"name", log::debug(c.name)});
  log_failure(Level::Warn, "WS command: set_channel_name failed", sender,
              state.set_channel_name(c.device_name, c.channel, std::move(c.name), sender.address));
  co_return;
}

}  // namespace

asio::awaitable<void> dispatch_client_command(std::shared_ptr<state::AppState> state, CommandSender& sender,
                                              ClientCommand command) {
  if (sender.list_due && !std::holds_alternative<RefreshDevices>(command)) {
    co_await state->device_list_published(*sender.list_due);
    sender.list_due.reset();
  }
  // Named, not a temporary inside the co_await: g++ 12 destroys such a lambda's captures twice.
  auto start = [&](auto& c) { return run(*state, sender, std::move(c)); };
  asio::awaitable<void> operation = std::visit(start, command);
  co_await std::move(operation);
}

}  // namespace vlz::web
