#include "state/device_list_refresh.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "log/detached.hpp"

namespace vlz::state {

DeviceListRefresh::DeviceListRefresh(std::shared_ptr<util::MonotonicClock> clock, std::function<void()> publish)
    : clock_(std::move(clock)), publish_(std::move(publish)) {}

std::uint64_t DeviceListRefresh::ask(const asio::any_io_executor& executor) {
  using Kind = RefreshWindow::Decision::Kind;
  RefreshWindow::Decision decision;
  std::uint64_t list = 0;
  {
    std::lock_guard lock(mutex_);
    decision = window_.request(clock_->now());
    // A list published now takes its number now; one due later takes it when it is read, so every
    // request until then shares it.
    list = decision.kind == Kind::PublishNow ? next_++ : next_;
  }
  switch (decision.kind) {
    case Kind::PublishNow:
      publish_();
      gone_out(list);
      break;
    case Kind::Schedule:
      asio::co_spawn(executor, publish_when_due(shared_from_this(), decision.delay),
                     log::detached("DeviceList refresh"));
      break;
    case Kind::Join:
      break;
  }
  return list;
}

asio::awaitable<void> DeviceListRefresh::publish_when_due(std::shared_ptr<DeviceListRefresh> self,
                                                          util::MonotonicClock::duration delay) {
  co_await self->clock_->sleep_for(delay);
  std::uint64_t list = 0;
  {
    std::lock_guard lock(self->mutex_);
    // Every request that asked for this list came before this moment: the list read now is newer.
    self->window_.publishing(self->clock_->now());
    list = self->next_++;
  }
  self->publish_();
  self->gone_out(list);
}

void DeviceListRefresh::gone_out(std::uint64_t list) {
  std::vector<Waiting> woken;
  {
    std::lock_guard lock(mutex_);
    gone_out_ = std::max(gone_out_, list);
    const auto answered = std::partition(waiting_.begin(), waiting_.end(),
                                         [this](const Waiting& waiting) { return waiting.list > gone_out_; });
    woken.assign(std::make_move_iterator(answered), std::make_move_iterator(waiting_.end()));
    waiting_.erase(answered, waiting_.end());
  }
  for (auto& waiting : woken) waiting.done.complete();
}

asio::awaitable<void> DeviceListRefresh::published(std::uint64_t list) {
  // A named lambda: g++ 12 destroys the captures of a lambda temporary inside a co_await
  // expression twice.
  auto wait = [this, list](auto handler) {
    util::ParkedHandler<> done(std::move(handler));
    {
      std::lock_guard lock(mutex_);
      if (gone_out_ < list) {
        waiting_.push_back({list, std::move(done)});
        return;
      }
    }
    done.complete();
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(wait), asio::use_awaitable);
}

}  // namespace vlz::state
