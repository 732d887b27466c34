#pragma once
// A bounded broadcast channel: a ring of the last `capacity` values sent (ring.hpp), each under its
// sequence number, with receivers that each read on from a number of their own. Every receiver
// reads, in order, every value sent after it subscribed; one that falls further behind than the
// ring holds learns how many it lost and goes on with the oldest value still held. Senders never
// wait for receivers, so a slow receiver lags alone. Values are copied out to each receiver: keep
// them cheap to copy (a shared pointer to an immutable event, a unit value).
// Whoever only needs to know that something was sent, without reading it, rings a doorbell
// (doorbell.hpp) that the channel rings on every send; whoever only needs to know where the channel
// stood keeps the number sent() gave it, and may subscribe at it later. Neither is a receiver.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "util/asio.hpp"
#include "util/cancellation.hpp"
#include "util/doorbell.hpp"
#include "util/parked_handler.hpp"
#include "util/result.hpp"
#include "util/ring.hpp"

namespace vlz::util {

// The receiver fell behind and the channel dropped `skipped` values it had not read.
struct Lagged {
  std::uint64_t skipped;
  friend bool operator==(const Lagged&, const Lagged&) = default;
};
// Every sender is gone and every value held for the receiver has been read.
struct Closed {
  friend bool operator==(const Closed&, const Closed&) = default;
};
// The wait's cancellation token was cancelled.
struct Cancelled {
  friend bool operator==(const Cancelled&, const Cancelled&) = default;
};
// Nothing to read yet.
struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};

// What take_ready() found besides the values it appended: how many values the receiver lost
// before them, and whether the channel is closed with nothing left to read.
struct Taken {
  std::uint64_t skipped = 0;
  bool closed = false;
};

template <class T>
using RecvResult = std::variant<T, Lagged, Closed, Cancelled>;
template <class T>
using TryRecvResult = std::variant<T, Lagged, Closed, Empty>;

// Thread-safe: the sending end. Copies are further senders of the same channel; the channel
// closes when the last of them is destroyed.
template <class T>
class Broadcast {
  static_assert(std::is_copy_constructible_v<T> && std::is_default_constructible_v<T>,
                "values are copied out to every receiver and held in a preallocated ring");

  struct Cursor;
  struct Channel;
  using Waiter = ParkedHandler<RecvResult<T>>;

 public:
  class Receiver;

  explicit Broadcast(std::size_t capacity) : channel_(std::make_shared<Channel>(capacity)) {}
  Broadcast(const Broadcast& other) : channel_(other.channel_) { add_sender(); }
  Broadcast(Broadcast&& other) noexcept = default;
  Broadcast& operator=(const Broadcast& other) {
    if (this != &other) {
      release();
      channel_ = other.channel_;
      add_sender();
    }
    return *this;
  }
  Broadcast& operator=(Broadcast&& other) noexcept {
    if (this != &other) {
      release();
      channel_ = std::move(other.channel_);
    }
    return *this;
  }
  ~Broadcast() { release(); }

  // Keeps `value` under the next number, wakes the receivers that wait and rings the doorbells.
  // Fails, handing a copy of the value back, when no receiver was subscribed to read it; the value
  // is kept all the same, for a receiver that subscribes at an earlier number.
  Result<void, T> send(T value) const;

  // A receiver of every value sent from now on.
  Receiver subscribe() const;
  // A receiver of every value sent from the one numbered `from` on, a number that sent() gave
  // earlier: it reads what was sent since, or learns first how many of those it lost.
  Receiver subscribe_at(std::uint64_t from) const;
  // The number the next value sent gets: how many were sent so far.
  std::uint64_t sent() const;
  // `doorbell` is rung after every send from now on, and closed once the last sender is gone.
  void ring_on_send(std::shared_ptr<Doorbell> doorbell) const;

 private:
  void add_sender() const;
  void release();

  std::shared_ptr<Channel> channel_;
};

// Owned by one task, which waits on it once at a time; the token of a wait may be cancelled from
// any thread. Destroying it unsubscribes it, and ends a wait still pending on it as Cancelled.
template <class T>
class Broadcast<T>::Receiver {
 public:
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      channel_ = std::move(other.channel_);
      cursor_ = std::move(other.cursor_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // The next value, a lag report, or Closed; waits while there is nothing to read. Completes on
  // the awaiting coroutine's executor.
  asio::awaitable<RecvResult<T>> recv() { return wait(std::nullopt); }

  // As recv(), but ends with Cancelled once `stop` is cancelled, also when values are waiting.
  // The receiver stays usable: a later wait reads what arrived meanwhile.
  asio::awaitable<RecvResult<T>> recv(CancellationToken stop) { return wait(std::move(stop)); }

  // What recv() would give, without waiting: Empty when there is nothing to read yet.
  TryRecvResult<T> try_recv();

  // Appends up to `most` values that are ready to `out`, without waiting, under one lock. A lag
  // comes first: the values appended are then the oldest still held.
  Taken take_ready(std::vector<T>& out, std::size_t most);

  // Passes over every value sent so far without reading it.
  void skip_ready();

  // The number of the value it reads next, counting every value sent on the channel from 0.
  std::uint64_t position() const;

 private:
  friend class Broadcast;
  Receiver(std::shared_ptr<Channel> channel, std::shared_ptr<Cursor> cursor)
      : channel_(std::move(channel)), cursor_(std::move(cursor)) {}

  asio::awaitable<RecvResult<T>> wait(std::optional<CancellationToken> stop);
  void release();

  std::shared_ptr<Channel> channel_;
  std::shared_ptr<Cursor> cursor_;
};

// One receiver's cursor and its wait; every member is guarded by the channel's mutex.
template <class T>
struct Broadcast<T>::Cursor {
  explicit Cursor(std::uint64_t start) : next(start) {}

  std::uint64_t next;              // sequence number of the next value this receiver reads
  std::uint64_t wait_id = 0;       // numbers the waits, so a late cancellation hits only its own
  std::uint64_t cancelled_id = 0;  // a wait cancelled before it had parked
  bool released = false;           // its receiver is gone
  Waiter waiter;                   // the parked wait, if any
};

// Thread-safe: every member is guarded by `mutex`; take_next and unpark expect it held.
template <class T>
struct Broadcast<T>::Channel {
  explicit Channel(std::size_t capacity) : ring(capacity) {}

  // Under the lock: what `cursor` reads next, or nothing while it has caught up with an open
  // channel. Advances the cursor past what it returns.
  template <class Result>
  std::optional<Result> take_next(Cursor& cursor) {
    if (const std::uint64_t lost = ring.lag(cursor.next)) {
      cursor.next += lost;
      return Result(std::in_place_type<Lagged>, Lagged{lost});
    }
    if (cursor.next < ring.end()) return Result(std::in_place_type<T>, ring.at(cursor.next++));
    if (senders == 0) return Result(std::in_place_type<Closed>);
    return std::nullopt;
  }

  // A new receiver's cursor at `from`, or at the next value sent.
  std::shared_ptr<Cursor> add_receiver(std::optional<std::uint64_t> from) {
    std::lock_guard lock(mutex);
    ++receivers;
    return std::make_shared<Cursor>(from.value_or(ring.end()));
  }

  void unpark(Cursor& cursor) {
    auto it = std::find(parked.begin(), parked.end(), &cursor);
    if (it != parked.end()) {
      *it = parked.back();
      parked.pop_back();
    }
  }

  void park(Cursor& cursor, std::uint64_t wait_id, Waiter waiter) {
    std::optional<RecvResult<T>> ready;
    {
      std::lock_guard lock(mutex);
      if (cursor.released || cursor.cancelled_id == wait_id) {
        ready.emplace(std::in_place_type<Cancelled>);
      } else {
        ready = take_next<RecvResult<T>>(cursor);
      }
      if (!ready) {
        cursor.waiter = std::move(waiter);
        parked.push_back(&cursor);
        return;
      }
    }
    waiter.complete(std::move(*ready));
  }

  void cancel_wait(Cursor& cursor, std::uint64_t wait_id) {
    Waiter waiter;
    {
      std::lock_guard lock(mutex);
      if (cursor.wait_id != wait_id) return;
      if (!cursor.waiter) {
        cursor.cancelled_id = wait_id;
        return;
      }
      waiter = std::move(cursor.waiter);
      unpark(cursor);
    }
    waiter.complete(Cancelled{});
  }

  using Doorbells = std::vector<std::shared_ptr<Doorbell>>;

  std::mutex mutex;
  Ring<T> ring;
  std::size_t senders = 1;
  std::size_t receivers = 0;
  std::vector<Cursor*> parked;  // receivers whose wait is parked
  // Replaced, never changed, when one is added: a send rings the list it found, after the lock.
  std::shared_ptr<const Doorbells> doorbells = std::make_shared<const Doorbells>();
};

template <class T>
Result<void, T> Broadcast<T>::send(T value) const {
  Channel& channel = *channel_;
  std::vector<std::pair<Waiter, RecvResult<T>>> woken;
  std::optional<T> unheard;
  std::shared_ptr<const typename Channel::Doorbells> doorbells;
  T overwritten;  // destroyed after the lock is released
  {
    std::lock_guard lock(channel.mutex);
    if (channel.receivers == 0) unheard.emplace(value);
    overwritten = channel.ring.push(std::move(value));
    if (!channel.doorbells->empty()) doorbells = channel.doorbells;
    if (!channel.parked.empty()) {
      woken.reserve(channel.parked.size());
      for (Cursor* cursor : channel.parked) {
        woken.emplace_back(std::move(cursor->waiter),
                           *channel.template take_next<RecvResult<T>>(*cursor));
      }
      channel.parked.clear();
    }
  }
  for (auto& [waiter, result] : woken) waiter.complete(std::move(result));
  if (doorbells) {
    for (const auto& doorbell : *doorbells) doorbell->ring();
  }
  if (unheard) return fail(std::move(*unheard));
  return {};
}

template <class T>
typename Broadcast<T>::Receiver Broadcast<T>::subscribe() const {
  return Receiver(channel_, channel_->add_receiver(std::nullopt));
}

template <class T>
typename Broadcast<T>::Receiver Broadcast<T>::subscribe_at(std::uint64_t from) const {
  return Receiver(channel_, channel_->add_receiver(from));
}

template <class T>
std::uint64_t Broadcast<T>::sent() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->ring.end();
}

template <class T>
void Broadcast<T>::ring_on_send(std::shared_ptr<Doorbell> doorbell) const {
  std::lock_guard lock(channel_->mutex);
  auto doorbells = std::make_shared<typename Channel::Doorbells>(*channel_->doorbells);
  doorbells->push_back(std::move(doorbell));
  channel_->doorbells = std::move(doorbells);
}

template <class T>
void Broadcast<T>::add_sender() const {
  std::lock_guard lock(channel_->mutex);
  ++channel_->senders;
}

template <class T>
void Broadcast<T>::release() {
  if (!channel_) return;
  std::vector<Waiter> woken;
  std::shared_ptr<const typename Channel::Doorbells> doorbells;
  {
    std::lock_guard lock(channel_->mutex);
    if (--channel_->senders == 0) {
      // A parked receiver has read everything, so what it reads next is the end.
      woken.reserve(channel_->parked.size());
      for (Cursor* cursor : channel_->parked) woken.push_back(std::move(cursor->waiter));
      channel_->parked.clear();
      doorbells = channel_->doorbells;
    }
  }
  for (Waiter& waiter : woken) waiter.complete(Closed{});
  if (doorbells) {
    for (const auto& doorbell : *doorbells) doorbell->close();
  }
  channel_.reset();
}

template <class T>
asio::awaitable<RecvResult<T>> Broadcast<T>::Receiver::wait(std::optional<CancellationToken> stop) {
  // Nothing after the suspension below touches `this`: the receiver may be destroyed while its
  // wait is pending, which ends the wait as Cancelled.
  if (stop && stop->is_cancelled()) co_return Cancelled{};
  std::uint64_t wait_id = 0;
  {
    std::lock_guard lock(channel_->mutex);
    if (auto ready = channel_->template take_next<RecvResult<T>>(*cursor_))
      co_return std::move(*ready);
    wait_id = ++cursor_->wait_id;
  }
  CancellationRegistration registration;
  if (stop) {
    registration = stop->on_cancel([channel = channel_, cursor = cursor_, wait_id] {
      channel->cancel_wait(*cursor, wait_id);
    });
  }
  // A named lambda: g++ 12 destroys the captures of a lambda temporary inside a co_await
  // expression twice.
  auto park = [channel = channel_, cursor = cursor_, wait_id](auto handler) {
    channel->park(*cursor, wait_id, Waiter(std::move(handler)));
  };
  auto result = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(RecvResult<T>)>(
      std::move(park), asio::use_awaitable);
  co_return result;
}

template <class T>
TryRecvResult<T> Broadcast<T>::Receiver::try_recv() {
  std::lock_guard lock(channel_->mutex);
  if (auto ready = channel_->template take_next<TryRecvResult<T>>(*cursor_))
    return std::move(*ready);
  return Empty{};
}

template <class T>
Taken Broadcast<T>::Receiver::take_ready(std::vector<T>& out, std::size_t most) {
  Taken taken;
  std::lock_guard lock(channel_->mutex);
  Channel& channel = *channel_;
  Cursor& cursor = *cursor_;
  taken.skipped = channel.ring.read(cursor.next, out, most);
  taken.closed = cursor.next == channel.ring.end() && channel.senders == 0;
  return taken;
}

template <class T>
void Broadcast<T>::Receiver::skip_ready() {
  std::lock_guard lock(channel_->mutex);
  cursor_->next = channel_->ring.end();
}

template <class T>
std::uint64_t Broadcast<T>::Receiver::position() const {
  std::lock_guard lock(channel_->mutex);
  return cursor_->next;
}

template <class T>
void Broadcast<T>::Receiver::release() {
  if (!channel_) return;
  Waiter waiter;
  {
    std::lock_guard lock(channel_->mutex);
    --channel_->receivers;
    cursor_->released = true;
    if (cursor_->waiter) {
      waiter = std::move(cursor_->waiter);
      channel_->unpark(*cursor_);
    }
  }
  waiter.complete(Cancelled{});
  channel_.reset();
  cursor_.reset();
}

}  // namespace vlz::util
