#pragma once
// What the kernel holds of a connection's outgoing data, and what its peer has acknowledged. Any
// thread.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vlz::ws {

struct SendQueue {
  std::size_t unsent = 0;     // written and not sent yet
  std::size_t in_flight = 0;  // sent and not acknowledged yet
  std::uint64_t acknowledged = 0;  // every byte the peer has acknowledged since the connection began
  // The shortest round trip the connection has seen; 0 before the first.
  std::chrono::microseconds least_round_trip{0};
};

// What the kernel reports of the connected TCP socket `fd`; what it cannot report stays 0.
SendQueue read_send_queue(int fd);

}  // namespace vlz::ws
