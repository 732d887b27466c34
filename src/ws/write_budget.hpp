#pragma once
// How many bytes of a client's waiting frames one write offers its socket. The kernel takes up to
// 64 KiB of a write (a segment) as long as less than its bound on unsent data (TCP_NOTSENT_LOWAT)
// waits when the write begins, a write that begins a segment of its own, and what it has taken
// waits there for the link, no longer open to a newer state of its device: 64 KiB is half a second
// at 1 Mbit/s. So once the socket has refused data, the link is backed up, and each write offers
// the bound less what the kernel still holds unsent, nothing while that is half the bound or more
// (the kernel wakes the link once it falls below half), and at least one frame once the kernel
// says there is room. The link keeps up again once the kernel has sent all it held after a write
// that offered every frame that waited: nothing waits for it then. Only that says so; a link that
// empties its socket in a burst (a window that opens at once) may still be slow. A link that keeps
// up is offered up to kMostOffer without a look at the kernel, as its socket takes that at once.
// Pure: what the kernel holds comes in. Owned by one thread.
#include <cstddef>

namespace vlz::ws {

class WriteBudget {
 public:
  // The most one write offers: about what a socket that keeps up takes at once.
  static constexpr std::size_t kMostOffer = 64 * 1024;

  // `unsent_bound`: the socket's bound on unsent data; 0 (none set) or more than kMostOffer counts
  // as kMostOffer.
  explicit WriteBudget(std::size_t unsent_bound);

  // Whether the next offer needs what the kernel holds unsent.
  bool backed_up() const { return backed_up_; }
  // The socket refused data: the link is backed up.
  void refused() {
    backed_up_ = true;
    offered_all_ = false;
  }

  struct Offer {
    std::size_t bytes = 0;  // frames are offered while fewer bytes than this are; 0: none
    bool wait_for_room = false;  // none until the kernel wakes the link
  };
  // The next write's offer, given the bytes that the kernel holds unsent (read only when
  // backed_up()).
  Offer next(std::size_t unsent);
  // The offer when the kernel says there is room after next() asked to wait for it: one frame.
  static Offer room() { return {1, false}; }
  // The write offered every frame that waited.
  void offered_all() { offered_all_ = true; }

 private:
  std::size_t bound_;
  bool backed_up_ = false;
  // Since the last look, a write has offered every frame that waited.
  bool offered_all_ = false;
};

}  // namespace vlz::ws
