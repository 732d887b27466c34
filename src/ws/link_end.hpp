#pragma once
// The events half of a WebSocket session: the wait for the end of the client's link. The link
// does the writing, on the hot thread: every state event reaches the client as one text frame of
// the event's shared JSON text, a client's pending frames in one write; a client behind a slow link
// gets each device's newest state, and one that fell too far behind gets the device list and the
// rest of the greeting instead of what it missed. Runs on its connection's strand.
#include <cstdint>
#include <memory>

#include "util/asio.hpp"
#include "ws/client_link.hpp"

namespace vlz::ws {

// Completes once the link has ended: a write failed, the client's side ended (detach) or the event
// channel closed. Returns the number of messages the link counted as forwarded (a message is
// counted when it is put into a write, so one whose write failed counts too).
asio::awaitable<std::uint64_t> await_link_end(std::shared_ptr<ClientLink> link);

}  // namespace vlz::ws
