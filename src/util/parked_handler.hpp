#pragma once
// A completion handler set aside until another thread decides how its wait ends: how broadcast
// receivers, cancellation tokens and every other wait that a thread of its own ends are built.
// ParkedHandler is the public type; the rest (detail::) is the parking that backs it. Completing
// it posts the handler to its own executor, never runs it inline, so no caller's locks or stack
// are ever under a handler. While parked it counts as outstanding work of its execution context.
// When that context shuts down first, the handler is destroyed unrun, as Asio does with its own
// pending operations, so nothing is ever posted to a context that has gone.
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "util/asio.hpp"

namespace vlz::util::detail {

// Any parked handler, seen from the context's shutdown, which only destroys it. Not thread-safe:
// the parking lot hands it to one thread at a time.
class ErasedHandler {
 public:
  virtual ~ErasedHandler() = default;
};

// A parked handler that completes with Args. Not thread-safe, like ErasedHandler.
template <class... Args>
class PostableHandler : public ErasedHandler {
 public:
  virtual void post(Args... args) = 0;
};

// Thread-safe. The handlers parked on one execution context. It outlives the context's service,
// so that a completion arriving after the shutdown still finds it and learns that it came late.
class ParkingLot {
 public:
  // One parked handler's place in the lot; its handler is guarded by the lot's mutex.
  class Entry {
   public:
    explicit Entry(std::shared_ptr<ParkingLot> lot) : lot_(std::move(lot)) {}
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

    ParkingLot& lot() const { return *lot_; }

   private:
    friend class ParkingLot;
    std::shared_ptr<ParkingLot> lot_;
    std::unique_ptr<ErasedHandler> handler_;
    Entry* prev_ = nullptr;
    Entry* next_ = nullptr;
  };

  // Parks `handler` in `entry`. When the context has shut down, the handler is destroyed instead.
  void park(Entry& entry, std::unique_ptr<ErasedHandler> handler);

  // Takes the handler out of `entry` and hands it to `post` under the lot's lock, so that the
  // context cannot finish shutting down halfway through the post. Does nothing when the shutdown
  // has already taken it.
  template <class Post>
  void complete(Entry& entry, Post&& post) {
    std::unique_ptr<ErasedHandler> handler;
    {
      std::lock_guard lock(mutex_);
      handler = take(entry);
      if (handler) std::forward<Post>(post)(*handler);
    }
  }

  // Destroys the handler of `entry` unrun, if it is still parked.
  void discard(Entry& entry);

  // Destroys every parked handler unrun and refuses later ones.
  void shut_down();

 private:
  std::unique_ptr<ErasedHandler> take(Entry& entry);

  std::mutex mutex_;
  bool shut_down_ = false;
  Entry* first_ = nullptr;
};

// Thread-safe (Asio creates and shuts it down). Connects a context's shutdown to its parking lot.
class ParkingService : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;

  explicit ParkingService(asio::execution_context& context);

  const std::shared_ptr<ParkingLot>& lot() const { return lot_; }

 private:
  void shutdown() override;

  std::shared_ptr<ParkingLot> lot_;
};

}  // namespace vlz::util::detail

namespace vlz::util {

// Owned by whoever decides the wait's outcome; complete() and destruction may run on any thread,
// one at a time for one ParkedHandler. Empty once completed or moved from.
template <class... Args>
class ParkedHandler {
 public:
  ParkedHandler() = default;

  template <class Handler>
  explicit ParkedHandler(Handler handler) {
    auto executor = asio::get_associated_executor(handler);
    asio::execution_context& context = asio::query(executor, asio::execution::context);
    auto erased = std::make_unique<Held<Handler>>(std::move(handler), executor);
    entry_ = std::make_unique<detail::ParkingLot::Entry>(asio::use_service<detail::ParkingService>(context).lot());
    entry_->lot().park(*entry_, std::move(erased));
  }

  explicit operator bool() const { return entry_ != nullptr; }

  // Posts the handler with `args` to its executor and leaves this empty.
  void complete(Args... args) {
    auto entry = std::move(entry_);
    if (!entry) return;
    entry->lot().complete(*entry, [&](detail::ErasedHandler& handler) {
      static_cast<detail::PostableHandler<Args...>&>(handler).post(std::move(args)...);
    });
  }

 private:
  // The handler with its executor kept busy. Not thread-safe, like ErasedHandler.
  template <class Handler>
  class Held final : public detail::PostableHandler<Args...> {
   public:
    using Executor = asio::associated_executor_t<Handler>;
    using WorkExecutor = std::decay_t<decltype(asio::prefer(
        std::declval<const Executor&>(), asio::execution::outstanding_work.tracked))>;

    Held(Handler handler, const Executor& executor)
        : handler_(std::move(handler)),
          work_(asio::prefer(executor, asio::execution::outstanding_work.tracked)) {}

    void post(Args... args) override {
      asio::post(work_, [handler = std::move(handler_), ... args = std::move(args)]() mutable {
        std::move(handler)(std::move(args)...);
      });
    }

   private:
    Handler handler_;
    WorkExecutor work_;  // keeps the context's run() going while the handler waits here
  };

  std::unique_ptr<detail::ParkingLot::Entry> entry_;
};

}  // namespace vlz::util
