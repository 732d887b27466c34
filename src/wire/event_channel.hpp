#pragma once
// The broadcast channel that carries state changes to every WebSocket session: the state's sink,
// which wraps each change into one shared event, whose text is made at most once, by the first
// client that writes it. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "state/event_sink.hpp"
#include "state/state_change.hpp"
#include "util/broadcast.hpp"
#include "util/doorbell.hpp"
#include "wire/state_event.hpp"

namespace vlz::wire {

inline constexpr std::size_t kEventChannelCapacity = 256;

class EventChannel final : public state::EventSink {
 public:
  using Receiver = util::Broadcast<SharedEvent>::Receiver;

  // A receiver of every event sent from now on.
  Receiver subscribe() const { return events_.subscribe(); }
  // A receiver of every event from the one numbered `from` on, a number that sent() gave earlier.
  Receiver subscribe_at(std::uint64_t from) const { return events_.subscribe_at(from); }
  // The number the next event sent gets.
  std::uint64_t sent() const { return events_.sent(); }
  // `doorbell` is rung after every event sent from now on, and closed with the channel.
  void ring_on_send(std::shared_ptr<util::Doorbell> doorbell) const { events_.ring_on_send(std::move(doorbell)); }
  // Sends the change to every subscribed session, in one allocation. It stays in the ring until
  // kEventChannelCapacity newer ones have come, so a receiver subscribed at an earlier number still
  // reads it; with no receiver at all, nobody does.
  std::shared_ptr<const state::StateChange> publish(state::StateChange change) override;
  std::size_t capacity() const override { return kEventChannelCapacity; }

 private:
  util::Broadcast<SharedEvent> events_{kEventChannelCapacity};
};

}  // namespace vlz::wire
