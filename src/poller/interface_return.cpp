#include "poller/interface_return.hpp"

#include <net/if.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "log/detached.hpp"
#include "log/log.hpp"
#include "net/link_changes.hpp"

namespace vlz::poller {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::network";

// The watch's memory and its look at the host. Owned by the watch's strand.
class Watch {
 public:
  Watch(std::shared_ptr<state::AppState> state, std::optional<std::string> awaited, RestoreInterface restore)
      : state_(std::move(state)), awaited_(std::move(awaited)), restore_(std::move(restore)) {}

  void look() {
    if (const auto saved = appeared_saved_interface(awaited_, state_->get_active_interface(),
                                                    [&](const std::string& name) { return listed_with_ipv4(name); })) {
      restore_(*saved);  // its restart signal makes the watch follow the selection
      return;
    }
    const auto selected = state_->get_active_interface();
    const unsigned index = selected ? ::if_nametoindex(selected->c_str()) : 0;
    const auto back = returned_interface_index(watched_, selected, index, [&] { return listed_with_ipv4(*selected); });
    if (!back) return;
    VLZ_INFO(kTarget, "Selected interface is back: restarting discovery and MONITORING reception",
             {"interface", *selected}, {"index", std::uint64_t{*back}});
    (void)state_->restarts().send(state::RestartSignal{});
  }

  // A selection, or the restart this watch sent itself: the tasks now read the interface afresh.
  void follow_selection() {
    const auto selected = state_->get_active_interface();
    if (selected) awaited_.reset();
    watched_ = WatchedInterface{selected, selected ? ::if_nametoindex(selected->c_str()) : 0};
  }

 private:
  bool listed_with_ipv4(const std::string& name) const {
    const auto interfaces = state_->list_interfaces();
    return std::any_of(interfaces.begin(), interfaces.end(),
                       [&](const net::InterfaceRecord& r) { return r.name == name && r.ip; });
  }

  std::shared_ptr<state::AppState> state_;
  WatchedInterface watched_;
  std::optional<std::string> awaited_;
  RestoreInterface restore_;
};

void log_cannot_follow(const std::string& error) {
  VLZ_WARN(kTarget, "Cannot follow interface changes: a re-plugged adapter needs a new selection", {"error", error});
}

asio::awaitable<void> follow_selections(std::shared_ptr<state::AppState> state, std::shared_ptr<Watch> watch) {
  auto restarts = state->restarts().subscribe();
  for (;;) {
    co_await restarts.recv();  // a signal, a lag or a close alike: the selection is read afresh
    watch->follow_selection();
  }
}

asio::awaitable<void> follow_link_changes(std::shared_ptr<state::AppState> state, net::LinkChanges changes,
                                          std::shared_ptr<Watch> watch) {
  watch->follow_selection();
  watch->look();  // the saved interface may have appeared between start-up's look and the subscription
  state->announce_interface_changes();
  for (;;) {
    const auto changed = co_await changes.next();
    if (!changed) {
      log_cannot_follow(changed.error());
      co_return;
    }
    watch->look();
    // A link that went down or came up: the clients learn it from the interface's new record.
    state->announce_interface_changes();
  }
}

}  // namespace

std::optional<unsigned> returned_interface_index(WatchedInterface& watched, const std::optional<std::string>& selected,
                                                 unsigned current_index, const std::function<bool()>& has_ipv4) {
  if (selected != watched.name) {
    watched = WatchedInterface{selected, current_index};
    return std::nullopt;
  }
  if (!selected || current_index == 0 || current_index == watched.index || !has_ipv4()) return std::nullopt;
  watched.index = current_index;
  return current_index;
}

std::optional<std::string> appeared_saved_interface(std::optional<std::string>& awaited,
                                                    const std::optional<std::string>& selected,
                                                    const std::function<bool(const std::string&)>& listed_with_ipv4) {
  if (!awaited) return std::nullopt;
  if (selected) {
    awaited.reset();
    return std::nullopt;
  }
  if (!listed_with_ipv4(*awaited)) return std::nullopt;
  return std::exchange(awaited, std::nullopt);
}

asio::awaitable<void> watch_interface_return(std::shared_ptr<state::AppState> state,
                                             std::optional<std::string> awaited, RestoreInterface restore) {
  // Both wake-ups run on one strand, so the watch's memory is theirs alone.
  const auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto changes = net::LinkChanges::open(strand);
  if (!changes) {
    log_cannot_follow(changes.error());
    co_return;
  }
  const auto watch = std::make_shared<Watch>(state, std::move(awaited), std::move(restore));
  asio::co_spawn(strand, follow_selections(state, watch), log::detached("interface selection follower"));
  co_await asio::co_spawn(strand, follow_link_changes(state, std::move(changes).value(), watch), asio::use_awaitable);
}

}  // namespace vlz::poller
