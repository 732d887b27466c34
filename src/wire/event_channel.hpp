#pragma once
// The broadcast channel that carries state changes to every WebSocket session: the state's sink,
// which wraps each change into one shared event, whose text is made at most once, by the first
// client that writes it. Thread-safe.
#include <cstddef>
#include <memory>

#include "state/event_sink.hpp"
#include "state/state_change.hpp"
#include "util/broadcast.hpp"
#include "wire/state_event.hpp"

namespace vlz::wire {

inline constexpr std::size_t kEventChannelCapacity = 256;

class EventChannel final : public state::EventSink {
 public:
  using Receiver = util::Broadcast<SharedEvent>::Receiver;

  // A receiver of every event sent from now on.
  Receiver subscribe() const { return events_.subscribe(); }
  // Sends the change to every subscribed session, in one allocation; with nobody subscribed it is
  // dropped silently.
  std::shared_ptr<const state::StateChange> publish(state::StateChange change) override;
  std::size_t capacity() const override { return kEventChannelCapacity; }

 private:
  util::Broadcast<SharedEvent> events_{kEventChannelCapacity};
};

}  // namespace vlz::wire
