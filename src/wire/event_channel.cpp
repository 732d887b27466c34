#include "wire/event_channel.hpp"

#include <utility>

namespace vlz::wire {

std::shared_ptr<const state::StateChange> EventChannel::publish(state::StateChange change) {
  auto event = std::make_shared<const StateEvent>(std::move(change));
  const state::StateChange& published = event->message();
  (void)events_.send(event);
  // Shares the event's ownership: no second allocation.
  return {std::move(event), &published};
}

}  // namespace vlz::wire
