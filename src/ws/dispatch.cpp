#include "ws/dispatch.hpp"

#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "log/log.hpp"
#include "ws/ws_target.hpp"

namespace vlz::ws {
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

// The edits of a device, a row each: the level and texts of the receipt and failure lines, the
// receipt's fields after client_id, and the operation with the command's values.
struct EditLines {
  Level level;
  const char* received;
  const char* failed;  // WARN
};

template <class Command>
struct Edit {};

template <>
struct Edit<SetChannel> {
  static constexpr EditLines kLines{Level::Debug, "WS command: set_channel", "WS command: set_channel failed"};
  static auto fields(const SetChannel& c) {
    return std::tuple{log::Field{"address", c.address}, log::Field{"channel", c.channel},
                      log::Field{"pdb", c.state.pdb}};
  }
  static auto operation(AppState& state, SetChannel& c) {
    return state.set_channel(std::move(c.address), c.channel, c.state);
  }
};

template <>
struct Edit<SetPotRange> {
  static constexpr EditLines kLines{Level::Debug, "WS command: set_pot_range", "WS command: set_pot_range failed"};
  static auto fields(const SetPotRange& c) {
    return std::tuple{log::Field{"address", c.address}, log::Field{"channel", c.channel},
                      log::Field{"min_db", c.min_db}, log::Field{"max_db", c.max_db}};
  }
  static auto operation(AppState& state, SetPotRange& c) {
    return state.set_pot_range(std::move(c.address), c.channel, c.min_db, c.max_db);
  }
};

template <>
struct Edit<SetFs> {
  static constexpr EditLines kLines{Level::Debug, "WS command: set_fs", "WS command: set_fs failed"};
  static auto fields(const SetFs& c) { return std::tuple{log::Field{"address", c.address}, log::Field{"fs", c.fs}}; }
  static auto operation(AppState& state, SetFs& c) { return state.set_fs(std::move(c.address), c.fs); }
};

// Its receipt is TRACE: a dragged slider sends many.
template <>
struct Edit<SetLed> {
  static constexpr EditLines kLines{Level::Trace, "WS command: set_led", "WS command: set_led failed"};
  static auto fields(const SetLed& c) { return std::tuple{log::Field{"address", c.address}, log::Field{"led", c.led}}; }
  static auto operation(AppState& state, SetLed& c) { return state.set_led(std::move(c.address), c.led); }
};

template <>
struct Edit<SetPotLock> {
  static constexpr EditLines kLines{Level::Debug, "WS command: set_pot_lock", "WS command: set_pot_lock failed"};
  static auto fields(const SetPotLock& c) {
    return std::tuple{log::Field{"address", c.address}, log::Field{"locked", c.locked}};
  }
  static auto operation(AppState& state, SetPotLock& c) { return state.set_pot_lock(std::move(c.address), c.locked); }
};

template <>
struct Edit<SetMref> {
  static constexpr EditLines kLines{Level::Debug, "WS command: set_mref", "WS command: set_mref failed"};
  static auto fields(const SetMref& c) {
    return std::tuple{log::Field{"address", c.address}, log::Field{"index", c.index}, log::Field{"value", c.value}};
  }
  static auto operation(AppState& state, SetMref& c) {
    return state.set_mref(std::move(c.address), c.index, c.value);
  }
};

// Every edit: the receipt, the operation awaited to its end, the failure. The receipt statement
// stands in a template, so each kind of edit has a rate limit of its own, as the lines are apart.
template <class Command>
  requires requires { Edit<Command>::kLines; }
asio::awaitable<void> run(AppState& state, const CommandSender& sender, Command c) {
  constexpr EditLines lines = Edit<Command>::kLines;
  std::apply(
      [&](const auto&... fields) {
        VLZ_LOG_PER_SOURCE(lines.level, sender.address, kWsTarget, lines.received, {"client_id", sender.client_id},
                           fields...);
      },
      Edit<Command>::fields(c));
  auto result = co_await Edit<Command>::operation(state, c);
  log_failure(Level::Warn, lines.failed, sender, result);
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

}  // namespace vlz::ws
