#include "ws/shared_device_list.hpp"

#include <cstdint>
#include <utility>

#include "wire/server_message.hpp"
#include "ws/greeting_rest.hpp"

namespace vlz::ws {
namespace {

// A list is shared by the clients that come or lag about the same time, so a greeting shows the
// state of a moment ago at most; and only while few events have been published after it, so a
// client that takes it has them all still in the channel, with room to spare before it could lag.
constexpr auto kSharedFor = std::chrono::milliseconds(50);
constexpr std::uint64_t kMostEventsBehind = wire::kEventChannelCapacity / 2;

}  // namespace

std::optional<SharedDeviceList::Taken> SharedDeviceList::shared(util::MonotonicClock::time_point now) {
  std::lock_guard lock(mutex_);
  if (current_ && now - current_->read_at <= kSharedFor && events_->sent() - current_->mark <= kMostEventsBehind)
    return share(*current_);
  return std::nullopt;
}

SharedDeviceList::Taken SharedDeviceList::take(state::AppState& state) {
  const auto now = clock_->now();
  if (auto taken = shared(now)) return std::move(*taken);
  // Marked before the list is read: every change the list misses comes after the mark.
  const std::uint64_t mark = events_->sent();
  std::vector<state::DeviceRecord> devices = state.list_devices();
  const std::size_t count = devices.size();
  auto text =
      std::make_shared<const std::string>(wire::serialize_server_message(state::DeviceList{std::move(devices)}));
  Built built{std::move(text), count, now, mark, nullptr};
  std::lock_guard lock(mutex_);
  // Of two lists built at once, the one asked for later stays.
  if (!current_ || current_->read_at <= built.read_at) current_.emplace(std::move(built));
  return share(*current_);
}

SharedDeviceList::Taken SharedDeviceList::take_all(state::AppState& state) {
  Taken taken = take(state);
  if (taken.rest) return taken;
  // Read after the list: a rename or interface change it shows comes again as an event after the
  // list, which only repeats it.
  taken.rest = std::make_shared<const std::vector<std::string>>(greeting_rest(state).texts);
  std::lock_guard lock(mutex_);
  if (current_ && current_->text == taken.text && !current_->rest) current_->rest = taken.rest;
  return taken;
}

}  // namespace vlz::ws
