#pragma once
// Where the state publishes its changes. The registry publishes while it holds its lock, so the
// order in which a sink takes changes is the order in which they were made: publish() neither
// waits nor calls back into the state. Implementations are thread-safe.
#include <cstddef>
#include <memory>

#include "state/state_change.hpp"

namespace vlz::state {

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Takes the change; returns it as published, alive for as long as the caller holds it.
  virtual std::shared_ptr<const StateChange> publish(StateChange change) = 0;
  // How many changes it keeps for a reader that has not taken them yet.
  virtual std::size_t capacity() const = 0;
};

}  // namespace vlz::state
