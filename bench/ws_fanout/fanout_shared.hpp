#pragma once
// What the benchmark's processes share: the server under test runs in a child process (so its
// resident memory is its own), the clients in the parent. Both see this block of shared memory,
// whose atomics are lock-free and so work across processes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "wire/state_event.hpp"

namespace vlz::bench {

inline constexpr std::size_t kClients = 100;
// Events in flight ahead of the slowest client, fewer than the event channel holds, so no client
// ever lags and every event reaches every client.
inline constexpr std::uint64_t kWindow = 128;

struct Shared {
  std::atomic<std::uint16_t> port{0};    // set by the server once it listens
  std::atomic<bool> start{false};        // set by the parent when every client is connected
  std::atomic<bool> stop{false};         // set by the parent when it is done
  std::atomic<std::uint64_t> events{0};  // how many events the server is to publish
  // One cache line per client, so the clients' threads do not slow each other down.
  struct alignas(64) Counts {
    std::atomic<std::uint64_t> events{0};  // events this client has read
    std::atomic<std::uint64_t> others{0};  // other frames this client has read
  };
  Counts received[kClients];

  std::uint64_t slowest() const {
    std::uint64_t least = received[0].events.load(std::memory_order_acquire);
    for (const auto& r : received) least = std::min(least, r.events.load(std::memory_order_acquire));
    return least;
  }
};

// Blocks until `n` events may be published without any client falling more than kWindow behind;
// false when the parent gave up on the run meanwhile.
inline bool wait_for_window(const Shared& shared, std::uint64_t n) {
  while (n >= kWindow && shared.slowest() + kWindow <= n) {
    if (shared.stop.load(std::memory_order_acquire)) return false;
    std::this_thread::yield();
  }
  return true;
}

inline void wait_for(const std::atomic<bool>& flag) {
  while (!flag.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The event of the benchmark: the DeviceOnline that every accepted MONITORING datagram of an
// eight-channel device publishes, the most frequent event of a live system.
// Events come from kDevices devices in turn, their addresses all of one length: a client that is
// backed up gets only a device's newest state, and with no more events in flight than devices no
// client ever holds two of one device, so every event reaches every client, as the broadcaster's do.
inline constexpr std::size_t kDevices = kWindow;
state::StateChange sample_event(std::size_t device = 0);
// Its JSON text begins with this, and no other frame does.
inline constexpr std::string_view kEventPrefix = R"({"type":"DeviceOnline",)";

// The server under test, each in the child process: listens on 127.0.0.1, stores its port, then
// publishes shared.events events once shared.start is set, and returns once shared.stop is set.
void run_program_server(Shared& shared, std::size_t threads);
void run_reference_server(Shared& shared, std::size_t threads);

}  // namespace vlz::bench
