#pragma once
// The broadcast channel that carries state events to every WebSocket session.
#include <cstddef>

#include "state/server_message.hpp"
#include "util/broadcast.hpp"

namespace vlz::state {

inline constexpr std::size_t kEventChannelCapacity = 256;

using EventChannel = util::Broadcast<SharedEvent>;

// Sends the message to every subscribed session, encoded at most once, and returns the event as
// sent; with nobody subscribed it is dropped silently. Any thread.
SharedEvent publish(EventChannel& events, ServerMessage message);

}  // namespace vlz::state
