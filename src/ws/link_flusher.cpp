#include "ws/link_flusher.hpp"

#include <algorithm>
#include <utility>

#include "log/detached.hpp"
#include "ws/client_link.hpp"

namespace vlz::ws {

namespace {

// How often the attached clients are looked at for a peer that stopped acknowledging: a small part
// of the limit, and one system call per client each time.
constexpr std::chrono::milliseconds kAcknowledgementCheckPeriod{5'000};

}  // namespace

std::shared_ptr<LinkFlusher> LinkFlusher::start(asio::any_io_executor hot, std::shared_ptr<state::AppState> state,
                                                std::shared_ptr<const wire::EventChannel> events,
                                                std::chrono::milliseconds unacknowledged_limit) {
  auto flusher = std::make_shared<LinkFlusher>(hot, state, events, unacknowledged_limit);
  // Rung from here on, so no event published once start() has returned goes without a wake.
  auto doorbell = std::make_shared<util::Doorbell>();
  events->ring_on_send(doorbell);
  asio::co_spawn(hot, run(flusher, std::move(doorbell)), log::detached("WebSocket link flusher"));
  return flusher;
}

LinkFlusher::LinkFlusher(asio::any_io_executor hot, std::shared_ptr<state::AppState> state,
                         std::shared_ptr<const wire::EventChannel> events, std::chrono::milliseconds unacknowledged_limit)
    : hot_(std::move(hot)),
      state_(std::move(state)),
      unacknowledged_limit_(unacknowledged_limit),
      acknowledgement_check_(hot_),
      device_lists_(std::move(events), std::make_shared<util::SteadyClock>()) {}

namespace {

bool gone(const std::weak_ptr<ClientLink>& link) {
  const auto held = link.lock();
  return !held || held->ended();
}

}  // namespace

void LinkFlusher::attach(std::shared_ptr<ClientLink> link, wire::EventChannel::Receiver events) {
  asio::post(hot_, [self = shared_from_this(), link = std::move(link), events = std::move(events)]() mutable {
    link->attach(std::move(events));
    if (link->ended()) return;
    self->links_.push_back(link);
    self->heed(link);
    self->watch_acknowledgements();
  });
}

void LinkFlusher::heed(const std::shared_ptr<ClientLink>& link) {
  // The link completes this by posting, so it never runs inside a walk of the links.
  auto answer = [self = shared_from_this(), weak = std::weak_ptr<ClientLink>(link)] {
    const auto called = weak.lock();
    if (!called || called->ended()) {
      self->drop_ended();
      return;
    }
    if (called->needs_greeting()) called->take_greeting(self->lag_list());
    self->heed(called);
  };
  link->on_attention(ClientLink::Attention(asio::bind_executor(hot_, std::move(answer))));
}

void LinkFlusher::drop_ended() {
  std::erase_if(links_, gone);
  // With no client left nothing is looked at, and the context can run out of work.
  if (links_.empty()) acknowledgement_check_.cancel();
}

template <class F>
void LinkFlusher::for_each_link(F f) {
  // A link that ends meanwhile stays in the vector until the walk has been round them all.
  for (const auto& held : links_) {
    if (const auto link = held.lock()) f(*link);
  }
  drop_ended();
}

void LinkFlusher::watch_acknowledgements() {
  if (checking_acknowledgements_ || links_.empty()) return;
  checking_acknowledgements_ = true;
  acknowledgement_check_.expires_after(std::min(kAcknowledgementCheckPeriod, unacknowledged_limit_));
  acknowledgement_check_.async_wait([self = shared_from_this()](const boost::system::error_code& cancelled) {
    self->checking_acknowledgements_ = false;
    if (!cancelled) {
      self->for_each_link([&](ClientLink& link) { link.end_if_unacknowledged(self->unacknowledged_limit_); });
    }
    // Also after a cancel: a client may have come since.
    self->watch_acknowledgements();
  });
}

std::optional<SharedDeviceList::Taken> LinkFlusher::lag_list() {
  const auto state = state_.lock();
  if (!state) return std::nullopt;
  return device_lists_.take_all(*state);
}

asio::awaitable<void> LinkFlusher::run(std::shared_ptr<LinkFlusher> self, std::shared_ptr<util::Doorbell> doorbell) {
  // One parked wait for the whole flusher: a publication completes it by posting to the hot thread,
  // so a burst costs one wake, and on the hot thread itself the flush runs once the handler that
  // published (a drain of the receiver) has returned. The channel closes the doorbell as it goes.
  // The outcome goes into a variable: g++ 12.2 lays out the frame of a coroutine that declares no
  // variable and awaits inside a condition so that its resume index is lost, and its first resume
  // runs the initial suspend again (an illegal instruction in the sanitizer build, a flusher that
  // never flushes in the release build).
  while (true) {
    const bool rung = co_await doorbell->wait();
    if (!rung) co_return;
    self->flush();
  }
}

void LinkFlusher::flush() {
  for_each_link([](ClientLink& link) { link.pump(); });
}

}  // namespace vlz::ws
