#pragma once
// Cooperative cancellation of a task: whoever stops the task cancels its token once, and every
// loop that checks the token, every callback registered on it and every wait on it ends. Tasks
// use it to close their sockets and wake their waits.
#include <functional>
#include <memory>
#include <stop_token>

#include "util/asio.hpp"

namespace vlz::util {

// Owned by whoever registered the callback. Destroying it unregisters the callback; when the
// callback is running on another thread at that moment, the destructor waits for it to return
// (from inside the callback itself it does not wait).
class [[nodiscard]] CancellationRegistration {
 public:
  CancellationRegistration() = default;

 private:
  friend class CancellationToken;
  using Callback = std::stop_callback<std::function<void()>>;
  explicit CancellationRegistration(std::unique_ptr<Callback> callback)
      : callback_(std::move(callback)) {}

  std::unique_ptr<Callback> callback_;
};

// Thread-safe: copies share one state, and every operation may run on any thread.
class CancellationToken {
 public:
  CancellationToken();

  // A token that is cancelled when this one is, and that can also be cancelled on its own
  // without touching this one.
  CancellationToken child() const;

  // Cancels the token; the first call runs the registered callbacks on the calling thread.
  void cancel() const;
  bool is_cancelled() const;

  // Runs `callback` once when the token is cancelled, at once on this thread when it already is.
  // The callback must not throw.
  CancellationRegistration on_cancel(std::function<void()> callback) const;

  // Completes, on the awaiting coroutine's executor, once the token is cancelled.
  asio::awaitable<void> cancelled() const;

 private:
  struct State;
  explicit CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace vlz::util
