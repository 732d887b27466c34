#pragma once
// How many bytes of a client's waiting frames one write offers its socket. The kernel takes up to
// 64 KiB of a write (a segment) as long as less than its bound on unsent data (TCP_NOTSENT_LOWAT)
// waits when the write begins, a write that begins a segment of its own, and what it has taken
// waits there for the link, no longer open to a newer state of its device: 64 KiB is half a second
// at 1 Mbit/s. So once the socket has refused data, the link is backed up, and each write offers
// the bound less what the kernel still holds unsent, nothing while that is half the bound or more
// (the kernel wakes the link once it falls below half), and at least one frame once the kernel
// says there is room.
//
// What the kernel has sent waits too, in the queue before the link's narrowest hop, and TCP fills
// that queue until it overflows: on a link with a deep queue that is seconds of old states, and
// the losses that end it stall the connection while they are sent again. So a backed-up link also
// keeps what the kernel holds, sent or not, within what its peer takes in a round trip and
// kMostQueueing more, and never below the unsent bound. The budget measures that rate itself: the
// bytes the peer acknowledged over the last window of kRateWindow or more while the link was backed
// up (the kernel's own estimate keeps its highest recent sample while the sender holds data back,
// and that sample can be a burst's). Until the first window ends, the unsent bound alone holds the
// link, and of a peer that acknowledged nothing over the last window it holds no more than that.
// A window in which the link had little to send measures less than the peer could take, but the
// most held then still exceeds what a round trip carries, so the next window measures more. Over
// the most, the offer is nothing until the acknowledgements have taken the excess at that rate: the
// kernel does not wake the link for them.
//
// The link keeps up again once the kernel has sent all it held after a write that offered every
// frame that waited, and holds no more than that: nothing waits for it then. Only that says so; a
// link that empties its socket in a burst (a window that opens at once) may still be slow. A link
// that keeps up is offered up to kMostOffer without a look at the kernel, as its socket takes that
// at once.
// Pure: what the kernel holds and the clock's reading come in. Owned by one thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ws/send_queue.hpp"

namespace vlz::ws {

class WriteBudget {
 public:
  // The most one write offers: about what a socket that keeps up takes at once.
  static constexpr std::size_t kMostOffer = 64 * 1024;
  // How long a backed-up link's sent data may wait in the queues on its way, beyond a round trip.
  static constexpr std::chrono::milliseconds kMostQueueing{200};
  // The least time over which the peer's rate is measured.
  static constexpr std::chrono::milliseconds kRateWindow{100};
  // How long a link waits for acknowledgements before it looks again: about as long as they take
  // to make room, within these.
  static constexpr std::chrono::milliseconds kShortestAcknowledgementWait{1};
  static constexpr std::chrono::milliseconds kLongestAcknowledgementWait{100};

  // `unsent_bound`: the socket's bound on unsent data; 0 (none set) or more than kMostOffer counts
  // as kMostOffer.
  explicit WriteBudget(std::size_t unsent_bound);

  // Whether the next offer needs what the kernel holds.
  bool backed_up() const { return backed_up_; }
  // The socket refused data: the link is backed up.
  void refused();

  struct Offer {
    std::size_t bytes = 0;  // frames are offered while fewer bytes than this are; 0: none
    bool wait_for_room = false;  // none until the kernel wakes the link
    // None now; look again after this long, once acknowledgements have made room. Zero: no wait.
    std::chrono::microseconds look_again_after{0};
  };
  // The offer to a link that keeps up: no look at the kernel or the clock is needed for it.
  static Offer whole() { return {kMostOffer, false}; }
  // The next write's offer, given what the kernel holds at `now`; whole() while not backed_up().
  Offer next(const SendQueue& queue, std::chrono::steady_clock::time_point now);
  // The offer when the kernel says there is room after next() asked to wait for it: one frame.
  static Offer room() { return {1, false}; }
  // The write offered every frame that waited.
  void offered_all() { offered_all_ = true; }

 private:
  struct Mark {
    std::chrono::steady_clock::time_point at;
    std::uint64_t acknowledged;
  };
  void measure_rate(const SendQueue& queue, std::chrono::steady_clock::time_point now);
  // The most the kernel may hold of a backed-up link, sent or not.
  std::size_t most_held(const SendQueue& queue) const;

  std::size_t bound_;
  bool backed_up_ = false;
  // Since the last look, a write has offered every frame that waited.
  bool offered_all_ = false;
  // The start of the rate's window: the first look since the link was last backed up, or the end
  // of the last window.
  std::optional<Mark> window_;
  std::optional<std::uint64_t> rate_;  // bytes a second over the last whole window
};

}  // namespace vlz::ws
