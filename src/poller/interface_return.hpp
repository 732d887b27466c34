#pragma once
// A selected interface that comes back. A USB adapter unplugged and plugged in again returns
// under its old name with a new interface index, and the discovery and MONITORING sockets made
// for the old index hear nothing any more. The watch notices the new index once the interface
// holds an IPv4 address again and sends the restart signal: the poller, the device browser and
// the advertiser start again on it, as after a selection, but the registry is left alone.
//
// The same watch brings in the saved interface that was not there at start-up (an adapter
// plugged in later, a link that comes up late): once the host lists it with an IPv4 address, it
// is restored as start-up would have, unless an interface has been selected meanwhile. And it
// tells the clients of every change of the host's interfaces, a link that goes down or comes up
// among them (AppState::announce_interface_changes).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "state/app_state.hpp"
#include "util/asio.hpp"

namespace vlz::poller {

// The selected interface as the watch last saw it: its name and the index the tasks work on.
// A plain value, owned by the watch.
struct WatchedInterface {
  std::optional<std::string> name;
  unsigned index = 0;
};

// One look at the host: `current_index` is the selected name's index now (0 when the host has no
// such interface); `has_ipv4` is asked only for an index that is new. Returns the new index when
// the selected interface is back under one and holds an IPv4 address, else nothing. A selection
// of another name is taken as it stands. Updates `watched`.
std::optional<unsigned> returned_interface_index(WatchedInterface& watched, const std::optional<std::string>& selected,
                                                 unsigned current_index, const std::function<bool()>& has_ipv4);

// One look for the saved interface that start-up could not restore (`awaited`): its name, to be
// restored now, when no interface is selected and `listed_with_ipv4` finds it on the host; it is
// then no longer awaited. Once an interface is selected it is no longer awaited either, so a
// choice made meanwhile stands.
std::optional<std::string> appeared_saved_interface(std::optional<std::string>& awaited,
                                                    const std::optional<std::string>& selected,
                                                    const std::function<bool(const std::string&)>& listed_with_ipv4);

// Switches to the saved interface as start-up does, with its log events.
using RestoreInterface = std::function<void(const std::string& name)>;

// Runs for the life of the process, woken by the kernel's interface announcements and by every
// restart signal; ends, after a WARN event, only when the announcements cannot be subscribed to.
// `awaited`: the saved interface that start-up could not restore, if any.
asio::awaitable<void> watch_interface_return(std::shared_ptr<state::AppState> state,
                                             std::optional<std::string> awaited, RestoreInterface restore);

}  // namespace vlz::poller
