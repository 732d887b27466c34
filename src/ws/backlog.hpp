#pragma once
// The events taken for one client and not yet written, in the order they were published, under
// the newest-state rule. While the client is backed up, a device's whole state takes the place of
// that device's state still waiting, as long as nothing else about that device, nor anything about
// every device, came after the one it replaces: the client gets the newer state where it would have
// got the older one. So a client never gets a device's state older than one it already has, nor a
// state that a later event about the device (a ChannelUpdate, a DeviceOffline, a DeviceList) would
// have overridden; what it gets of one device keeps the order in which it was published. Only a
// device's state moves, and only ahead of events about other devices. Every other event is kept.
// How many events are kept tells whether the client has fallen too far behind.
// Pure: it knows neither the channel nor the events' type. Owned by one thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ws/event_reach.hpp"

namespace vlz::ws {

template <class Event>
class Backlog {
 public:
  // Adds `event`, which is about what `reach` says. With `may_replace`, the state of a device
  // replaces that device's state still open to it, and true is returned: the older one is dropped.
  // Otherwise it comes last.
  bool add(Event event, const EventReach& reach, bool may_replace) {
    const std::uint64_t number = first_ + events_.size();
    switch (reach.kind) {
      case EventReach::Kind::device_state: {
        const auto open = open_.find(reach.device);
        if (open != open_.end()) {
          if (may_replace) {
            events_[open->second - first_] = std::move(event);
            return true;
          }
          open->second = number;
        } else {
          open_.emplace(std::string(reach.device), number);
        }
        break;
      }
      case EventReach::Kind::device:
        if (const auto open = open_.find(reach.device); open != open_.end()) open_.erase(open);
        break;
      case EventReach::Kind::every_device:
        open_.clear();
        break;
    }
    events_.push_back(std::move(event));
    return false;
  }

  bool empty() const { return events_.empty(); }
  std::size_t size() const { return events_.size(); }
  // The events that no newer state can replace any more: all but each device's open state.
  std::size_t kept() const { return events_.size() - open_.size(); }
  const Event& operator[](std::size_t i) const { return events_[i]; }
  auto begin() const { return events_.begin(); }
  auto end() const { return events_.end(); }

  // Takes the first `n` events out: they have gone into a write, and nothing replaces them.
  void drop_front(std::size_t n) {
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(n));
    first_ += n;
    std::erase_if(open_, [&](const auto& open) { return open.second < first_; });
  }

  void clear() { drop_front(events_.size()); }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::deque<Event> events_;
  std::uint64_t first_ = 0;  // the number of events_.front(), counting every event ever added
  // Each device whose state may still be replaced, with that state's number.
  std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>> open_;
};

}  // namespace vlz::ws
