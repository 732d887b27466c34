#pragma once
// An event as the outputs receive it: a text longer than kMaxTextBytes (the message or a field
// value, which may come from the network) is cut at a character boundary and followed by the field
// "<name>_len" with its whole length in bytes; the count of lines that a rate limit held back
// before this one follows the other fields as "suppressed". Belongs to the emitting thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "log/event.hpp"

namespace vlz::log {

inline constexpr std::size_t kMaxTextBytes = 1024;

class BoundedEvent {
 public:
  // `suppressed` 0 adds no field. Borrows from `event`, which must outlive this.
  BoundedEvent(const Event& event, std::uint64_t suppressed);
  BoundedEvent(const BoundedEvent&) = delete;
  BoundedEvent& operator=(const BoundedEvent&) = delete;

  const Event& event() const { return event_; }

 private:
  Event event_;
  std::vector<Field> fields_;              // only when a field changed or was added
  std::vector<std::string> length_names_;  // "<name>_len", reserved up front: fields_ views them
};

}  // namespace vlz::log
