#pragma once
// The DeviceList text that a WebSocket client gets when it comes and again whenever it falls
// behind, shared by every client that asks shortly after it was built, while few events have been
// published since. With many devices the text is a few hundred kB: a crowd of clients that come or lag at
// once takes one text instead of one each, for as long as their writes hold it. Each text comes
// with a receiver of every event published from just before its list was read, so the client that
// sends the text and then reads that receiver misses nothing. A client that fell behind also gets
// the rest of the greeting, shared the same way. A client that falls behind takes its list on the
// hot thread, in the middle of a flush: when no shared list is fresh enough, the hot thread reads
// the registry and encodes a list of up to hundreds of kB there, and MONITORING reception waits
// until it is done. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "state/app_state.hpp"
#include "util/clock.hpp"
#include "wire/event_channel.hpp"

namespace vlz::ws {

class SharedDeviceList {
 public:
  struct Taken {
    std::shared_ptr<const std::string> text;
    std::size_t devices = 0;
    wire::EventChannel::Receiver events;  // positioned just before the list was read
    // The greeting's messages after the list (greeting_rest), read after it; only from take_all().
    std::shared_ptr<const std::vector<std::string>> rest;
  };

  // `events` carries the state's changes; `clock` tells how old a list is.
  SharedDeviceList(std::shared_ptr<const wire::EventChannel> events, std::shared_ptr<const util::MonotonicClock> clock)
      : events_(std::move(events)), clock_(std::move(clock)) {}

  // The current list of `state`, read again once the last one is too old or too many events have
  // been published since. Every call passes the same state.
  Taken take(state::AppState& state);
  // The same list with the rest of the greeting, for a client that fell behind.
  Taken take_all(state::AppState& state);

 private:
  struct Built {
    std::shared_ptr<const std::string> text;
    std::size_t devices;
    util::MonotonicClock::time_point read_at;
    std::uint64_t mark;  // the number of the first event published after the list was read
    std::shared_ptr<const std::vector<std::string>> rest;
  };
  Taken share(const Built& built) const {
    return {built.text, built.devices, events_->subscribe_at(built.mark), built.rest};
  }
  // The current list when it may still be shared.
  std::optional<Taken> shared(util::MonotonicClock::time_point now);

  std::shared_ptr<const wire::EventChannel> events_;
  std::shared_ptr<const util::MonotonicClock> clock_;
  std::mutex mutex_;
  std::optional<Built> current_;
};

}  // namespace vlz::ws
