#include "util/cancellation.hpp"

#include <mutex>
#include <optional>

#include "util/parked_handler.hpp"

namespace vlz::util {

namespace {

// Thread-safe: a copy of the child's stop source.
struct RequestStop {
  std::stop_source target;
  void operator()() const { target.request_stop(); }
};

// Thread-safe. One wait on a token: the cancellation may come before or after the wait parks.
class Wakeup {
 public:
  void park(ParkedHandler<> waiter) {
    {
      std::lock_guard lock(mutex_);
      if (!fired_) {
        waiter_ = std::move(waiter);
        return;
      }
    }
    waiter.complete();
  }

  void fire() {
    ParkedHandler<> waiter;
    {
      std::lock_guard lock(mutex_);
      fired_ = true;
      waiter = std::move(waiter_);
    }
    waiter.complete();
  }

 private:
  std::mutex mutex_;
  bool fired_ = false;
  ParkedHandler<> waiter_;
};

}  // namespace

// Thread-safe, as std::stop_source and std::stop_callback are.
struct CancellationToken::State {
  std::stop_source source;
  // A child's link to its parent: lives as long as the child, so the parent never calls into a
  // child that has gone.
  std::optional<std::stop_callback<RequestStop>> parent_link;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

CancellationToken CancellationToken::child() const {
  auto child = std::make_shared<State>();
  child->parent_link.emplace(state_->source.get_token(), RequestStop{child->source});
  return CancellationToken(std::move(child));
}

void CancellationToken::cancel() const { state_->source.request_stop(); }

bool CancellationToken::is_cancelled() const { return state_->source.stop_requested(); }

CancellationRegistration CancellationToken::on_cancel(std::function<void()> callback) const {
  return CancellationRegistration(std::make_unique<CancellationRegistration::Callback>(
      state_->source.get_token(), std::move(callback)));
}

asio::awaitable<void> CancellationToken::cancelled() const {
  if (is_cancelled()) co_return;
  auto wakeup = std::make_shared<Wakeup>();
  auto registration = on_cancel([wakeup] { wakeup->fire(); });
  // A named lambda: g++ 12 destroys the captures of a lambda temporary inside a co_await
  // expression twice.
  auto park = [wakeup](auto handler) { wakeup->park(ParkedHandler<>(std::move(handler))); };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(park),
                                                                        asio::use_awaitable);
}

}  // namespace vlz::util
