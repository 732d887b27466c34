#include "ws/link_flusher.hpp"

#include <algorithm>
#include <utility>

#include "log/detached.hpp"
#include "ws/client_link.hpp"

namespace vlz::web {

std::shared_ptr<LinkFlusher> LinkFlusher::start(asio::any_io_executor hot, std::shared_ptr<state::AppState> state) {
  auto writer = std::make_shared<LinkFlusher>(hot, state);
  // Subscribed here, so no event published once start() has returned goes without a wake.
  auto wake = state->events().subscribe();
  asio::co_spawn(hot, run(writer, std::move(wake)), log::detached("WebSocket event writer"));
  return writer;
}

LinkFlusher::LinkFlusher(asio::any_io_executor hot, std::shared_ptr<state::AppState> state)
    : hot_(std::move(hot)), state_(std::move(state)) {}

namespace {

bool gone(const std::weak_ptr<ClientLink>& link) {
  const auto held = link.lock();
  return !held || held->ended();
}

}  // namespace

void LinkFlusher::add(const std::shared_ptr<ClientLink>& link) { links_.push_back(link); }

void LinkFlusher::forget(const ClientLink& link) {
  // A flush under way drops ended links itself once it has been round them all.
  if (flushing_) return;
  std::erase_if(links_, [&](const auto& l) { return l.lock().get() == &link; });
}

std::optional<SharedDeviceList::Taken> LinkFlusher::lag_list() {
  const auto state = state_.lock();
  if (!state) return std::nullopt;
  return device_lists_.take_all(*state);
}

asio::awaitable<void> LinkFlusher::run(std::shared_ptr<LinkFlusher> self, state::EventChannel::Receiver wake) {
  // One parked wait for the whole writer: a publication completes it by posting to the hot thread,
  // so a burst costs one wake, and on the hot thread itself the flush runs once the handler that
  // published (a drain of the receiver) has returned.
  while (true) {
    const auto woken = co_await wake.recv();
    if (std::holds_alternative<util::Closed>(woken) || std::holds_alternative<util::Cancelled>(woken)) co_return;
    wake.skip_ready();
    self->flush();
  }
}

void LinkFlusher::flush() {
  flushing_ = true;
  // A link that ends during the flush stays in the vector until the flush has been round them all.
  for (std::size_t i = 0; i < links_.size(); ++i) {
    if (const auto link = links_[i].lock()) link->pump();
  }
  flushing_ = false;
  std::erase_if(links_, gone);
}

}  // namespace vlz::web
