#pragma once
// The events half of a WebSocket session. It forwards nothing itself: once the greeting has been
// handed over, it lets the client's link write the events that the link has taken for the client
// since the session attached it, and waits until the link ends. The link does the writing, on the
// hot thread: every state event reaches the client as one text frame of the event's shared JSON
// text, a client's pending frames in one write; a client behind a slow link gets each device's
// newest state, and one that fell too far behind gets the device list and the rest of the greeting
// instead of what it missed. Runs on its session's strand.
#include <cstdint>
#include <memory>

#include "util/asio.hpp"
#include "ws/client_link.hpp"

namespace vlz::web {

// Runs until the link ends: a write failed, the client's side ended (detach) or the event channel
// closed. Returns the number of messages counted as forwarded (a message is counted when it is
// put into a write, so one whose write failed counts too).
asio::awaitable<std::uint64_t> run_ws_forwarder(std::shared_ptr<ClientLink> link);

}  // namespace vlz::web
