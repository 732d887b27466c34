/*
 * Wraps a server message as a shared immutable event and broadcasts it.
 */
#include "state/event_channel.hpp"

#include <memory>
#include <utility>

namespace vlz::state {

SharedEvent publish(EventChannel& events, ServerMessage message) {
  auto event = std::make_shared<const StateEvent>(std::move(message));
  (void)events.send(event);
  return event;
}

}  // namespace vlz::state
