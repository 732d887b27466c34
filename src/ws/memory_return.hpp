#pragma once
// Gives back to the system the memory that ended WebSocket sessions freed. The C library keeps
// freed memory in its per-thread arenas, so once a crowd of clients has gone the process would go
// on holding its peak size. A session's end asks for a trim a second later; the ends that come
// meanwhile share it, so a thousand departures cost one trim, and nothing runs while no session
// ends. Thread-safe.
#include "util/asio.hpp"

namespace vlz::ws {

// Trims on `executor` a second from now, unless a trim is already due.
void return_freed_memory_soon(const asio::any_io_executor& executor);

}  // namespace vlz::ws
