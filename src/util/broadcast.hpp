#pragma once
// A bounded broadcast channel. Every receiver reads, in order, every value sent after it
// subscribed; the channel holds the last `capacity` values, and a receiver that falls further
// behind learns how many it lost and goes on with the oldest value still held. Senders never
// wait for receivers, so a slow receiver lags alone. Values are copied out to each receiver: keep
// them cheap to copy (a shared pointer to an immutable event, a unit value).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "util/asio.hpp"
#include "util/cancellation.hpp"
#include "util/parked_handler.hpp"
#include "util/result.hpp"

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

  explicit Broadcast(std::size_t capacity) {
    if (capacity == 0)
      throw std::invalid_argument("a broadcast channel needs a capacity of 1 or more");
    channel_ = std::make_shared<Channel>(capacity);
  }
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

  // Stores `value` for every current receiver and wakes those that wait. Fails, handing the value
  // back, when the channel has no receiver.
  Result<void, T> send(T value) const;

  // A receiver of every value sent from now on.
  Receiver subscribe() const;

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

  // A further receiver at this one's position: it reads what this one has yet to read.
  Receiver clone() const;
  // How many values were sent that this receiver has not read, those it lost included.
  std::uint64_t unread() const;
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

// One receiver's position; every member is guarded by the channel's mutex.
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
    const std::uint64_t held = ring.size();
    const std::uint64_t oldest = sent > held ? sent - held : 0;
    if (cursor.next < oldest) {
      const std::uint64_t skipped = oldest - cursor.next;
      cursor.next = oldest;
      return Result(std::in_place_type<Lagged>, Lagged{skipped});
    }
    if (cursor.next < sent) return Result(std::in_place_type<T>, ring[cursor.next++ % held]);
    if (senders == 0) return Result(std::in_place_type<Closed>);
    return std::nullopt;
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

  std::mutex mutex;
  std::vector<T> ring;     // value number n lives in ring[n % capacity]
  std::uint64_t sent = 0;  // values stored since the channel was made
  std::size_t senders = 1;
  std::size_t receivers = 0;
  std::vector<Cursor*> parked;  // receivers whose wait is parked
};

template <class T>
Result<void, T> Broadcast<T>::send(T value) const {
  Channel& channel = *channel_;
  std::vector<std::pair<Waiter, RecvResult<T>>> woken;
  {
    std::lock_guard lock(channel.mutex);
    if (channel.receivers == 0) return fail(std::move(value));
    // The overwritten value comes back into `value`, to be destroyed after the lock is released.
    std::swap(channel.ring[channel.sent % channel.ring.size()], value);
    ++channel.sent;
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
  return {};
}

template <class T>
typename Broadcast<T>::Receiver Broadcast<T>::subscribe() const {
  std::shared_ptr<Cursor> cursor;
  {
    std::lock_guard lock(channel_->mutex);
    ++channel_->receivers;
    cursor = std::make_shared<Cursor>(channel_->sent);
  }
  return Receiver(channel_, std::move(cursor));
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
  {
    std::lock_guard lock(channel_->mutex);
    if (--channel_->senders == 0) {
      // A parked receiver has read everything, so what it reads next is the end.
      woken.reserve(channel_->parked.size());
      for (Cursor* cursor : channel_->parked) woken.push_back(std::move(cursor->waiter));
      channel_->parked.clear();
    }
  }
  for (Waiter& waiter : woken) waiter.complete(Closed{});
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
  const std::uint64_t held = channel.ring.size();
  const std::uint64_t oldest = channel.sent > held ? channel.sent - held : 0;
  if (cursor.next < oldest) {
    taken.skipped = oldest - cursor.next;
    cursor.next = oldest;
  }
  const std::uint64_t ready = std::min<std::uint64_t>(channel.sent - cursor.next, most);
  for (std::uint64_t i = 0; i < ready; ++i) out.push_back(channel.ring[cursor.next++ % held]);
  taken.closed = cursor.next == channel.sent && channel.senders == 0;
  return taken;
}

template <class T>
void Broadcast<T>::Receiver::skip_ready() {
  std::lock_guard lock(channel_->mutex);
  cursor_->next = channel_->sent;
}

template <class T>
typename Broadcast<T>::Receiver Broadcast<T>::Receiver::clone() const {
  std::shared_ptr<Cursor> cursor;
  {
    std::lock_guard lock(channel_->mutex);
    ++channel_->receivers;
    cursor = std::make_shared<Cursor>(cursor_->next);
  }
  return Receiver(channel_, std::move(cursor));
}

template <class T>
std::uint64_t Broadcast<T>::Receiver::unread() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->sent - cursor_->next;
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
