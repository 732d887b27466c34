#pragma once
// Carries out one client command on the shared state. Nothing goes back to the client: the
// operations publish their state events to every session, and a failure is only logged.
// Thread-safe: runs on the calling session's strand and holds no lock of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "wire/client_command.hpp"

namespace vlz::ws {

// One client's side of the dispatch, kept by its receiver from one command to the next.
struct CommandSender {
  std::uint64_t client_id = 0;
  // The client's address without its port. A client can send commands as fast as the network
  // carries them: every line that its commands write is held to a rate per address, with a count of
  // those held back, so that no client fills the day's log however many connections it opens.
  std::string address;
  // The DeviceList that the client last asked for, until it has gone out: the client's next other
  // command waits for it, so that the client gets the list before that command's events.
  std::optional<std::uint64_t> list_due;
};

// Logs the command, runs its operation to the end (awaited CONTROL sends included) and logs the
// operation's error, if any. refresh_devices only asks for the list, which goes to every client
// with the others asked for about then.
asio::awaitable<void> dispatch_client_command(std::shared_ptr<state::AppState> state, CommandSender& sender,
                                              wire::ClientCommand command);

}  // namespace vlz::ws
