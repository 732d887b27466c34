#include "util/doorbell.hpp"

#include <utility>

namespace vlz::util {

void Doorbell::ring() {
  ParkedHandler<bool> waiter;
  {
    std::lock_guard lock(mutex_);
    if (!waiter_) {
      rung_ = true;
      return;
    }
    waiter = std::move(waiter_);
  }
  waiter.complete(true);
}

void Doorbell::close() {
  ParkedHandler<bool> waiter;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiter = std::move(waiter_);
  }
  waiter.complete(false);
}

bool Doorbell::settled(bool& rung) {
  if (closed_) {
    rung = false;
    return true;
  }
  rung = std::exchange(rung_, false);
  return rung;
}

void Doorbell::park(ParkedHandler<bool> waiter) {
  bool rung = false;
  {
    std::lock_guard lock(mutex_);
    if (!settled(rung)) {
      waiter_ = std::move(waiter);
      return;
    }
  }
  waiter.complete(rung);
}

asio::awaitable<bool> Doorbell::wait() {
  bool rung = false;
  {
    std::lock_guard lock(mutex_);
    if (settled(rung)) co_return rung;
  }
  // A named lambda: g++ 12 destroys the captures of a lambda temporary inside a co_await
  // expression twice.
  auto park = [this](auto handler) { this->park(ParkedHandler<bool>(std::move(handler))); };
  rung = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(bool)>(std::move(park),
                                                                                  asio::use_awaitable);
  // What rang between the wake and now is part of it.
  std::lock_guard lock(mutex_);
  rung_ = false;
  co_return rung;
}

}  // namespace vlz::util
