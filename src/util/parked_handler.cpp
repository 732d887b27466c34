/*
 * Keeps parked handlers in an intrusive doubly linked list headed by first_, guarded by one mutex.
 * Discard, shutdown and complete all remove a handler through take(), which unlinks the entry and
 * yields its handler only once; any later call gets null. A handler that is taken is destroyed
 * only after the lock is released.
 */
#include "util/parked_handler.hpp"

#include <vector>

namespace vlz::util::detail {

ParkingLot::Entry::~Entry() { lot_->discard(*this); }

void ParkingLot::park(Entry& entry, std::unique_ptr<ErasedHandler> handler) {
  {
    std::lock_guard lock(mutex_);
    if (!shut_down_) {
      entry.handler_ = std::move(handler);
      entry.next_ = first_;
      if (first_) first_->prev_ = &entry;
      first_ = &entry;
      return;
    }
  }
  // Destroyed outside the lock: destroying a handler may destroy coroutine frames that park or
  // complete other handlers.
  handler.reset();
}

void ParkingLot::discard(Entry& entry) {
  std::unique_ptr<ErasedHandler> handler;
  {
    std::lock_guard lock(mutex_);
    handler = take(entry);
  }
}

void ParkingLot::shut_down() {
  std::vector<std::unique_ptr<ErasedHandler>> handlers;
  {
    std::lock_guard lock(mutex_);
    // Set before the drain, so a park() that runs after this shutdown destroys its handler instead
    // of linking it.
    shut_down_ = true;
    while (first_) handlers.push_back(take(*first_));
  }
}

std::unique_ptr<ErasedHandler> ParkingLot::take(Entry& entry) {
  // An entry that was already taken or never parked is left alone.
  if (!entry.handler_) return nullptr;
  if (entry.prev_) {
    entry.prev_->next_ = entry.next_;
  } else {
    first_ = entry.next_;
  }
  if (entry.next_) entry.next_->prev_ = entry.prev_;
  entry.prev_ = nullptr;
  entry.next_ = nullptr;
  return std::move(entry.handler_);
}

asio::execution_context::id ParkingService::id;

ParkingService::ParkingService(asio::execution_context& context)
    : asio::execution_context::service(context), lot_(std::make_shared<ParkingLot>()) {}

void ParkingService::shutdown() { lot_->shut_down(); }

}  // namespace vlz::util::detail
