#pragma once
// Process-wide counters of the WebSocket clients, never reset. Thread-safe: atomics, changed only
// by read-modify-write operations whose own result each caller uses.
#include <atomic>
#include <cstdint>

namespace vlz::ws {

// The id of the next upgrade request that passes the handshake checks: 0 for the first of the
// run, never reused, used up also by an upgrade that then fails.
extern std::atomic<std::uint64_t> next_client_id;
// Sessions running now.
extern std::atomic<std::uint64_t> active_clients;

}  // namespace vlz::ws
