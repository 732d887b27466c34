#pragma once
// The flush of every attached client's link on the hot thread. It wakes once for a burst of
// published events, however many clients there are, and has each link take its client's events,
// and each link whose last write has gone write what waits for its client in one gathered write. Events that the hot thread
// publishes itself (the MONITORING receiver's) go out after the drain that published them, in the
// tick's one write per client; events published on another thread (a command's ChannelUpdate,
// discovery, an interface switch) wake the hot thread at once. While any link is attached it
// also looks every few seconds for clients that have stopped acknowledging what they are sent.
// start() and device_lists() may be called from any thread; everything else runs on the hot thread.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/doorbell.hpp"
#include "wire/event_channel.hpp"
#include "ws/shared_device_list.hpp"

namespace vlz::web {

class ClientLink;

class LinkFlusher : public std::enable_shared_from_this<LinkFlusher> {
 public:
  // `hot` runs one handler at a time: the hot thread's executor. The flusher runs there as long as
  // its context does. A client that has acknowledged nothing for `unacknowledged_limit` while sent
  // data waits for it is taken for gone.
  static std::shared_ptr<LinkFlusher> start(asio::any_io_executor hot, std::shared_ptr<state::AppState> state,
                                            std::shared_ptr<const wire::EventChannel> events,
                                            std::chrono::milliseconds unacknowledged_limit);

  LinkFlusher(asio::any_io_executor hot, std::shared_ptr<state::AppState> state,
              std::shared_ptr<const wire::EventChannel> events, std::chrono::milliseconds unacknowledged_limit);
  LinkFlusher(const LinkFlusher&) = delete;
  LinkFlusher& operator=(const LinkFlusher&) = delete;

  const asio::any_io_executor& executor() const { return hot_; }

  // Hot thread only: an attached client joins the flushes; an ended one leaves them. The flusher
  // does not keep a link alive: its session does.
  void add(const std::shared_ptr<ClientLink>& link);
  void forget(const ClientLink& link);
  // The DeviceList of a client that comes or falls behind, shared with the others that do so about
  // then. Thread-safe.
  SharedDeviceList& device_lists() { return device_lists_; }
  // The list and the rest of the greeting for a client that fell behind; nothing once the state has
  // gone, as the process ends.
  std::optional<SharedDeviceList::Taken> lag_list();

 private:
  // The flusher lives as long as this task, which its context ends.
  static asio::awaitable<void> run(std::shared_ptr<LinkFlusher> self, std::shared_ptr<util::Doorbell> doorbell);
  void flush();
  // Arms the next look for silent clients, unless one is armed or no link is attached.
  void watch_acknowledgements();
  // Calls `f` on every attached link; links that end meanwhile leave once all have been seen.
  template <class F>
  void for_each_link(F f);

  asio::any_io_executor hot_;
  // Not owned: the flusher lives on the hot thread, which may outlast the runtime that the state's
  // CONTROL output runs on.
  std::weak_ptr<state::AppState> state_;
  std::vector<std::weak_ptr<ClientLink>> links_;
  bool walking_links_ = false;
  std::chrono::milliseconds unacknowledged_limit_;
  asio::steady_timer acknowledgement_check_;
  bool checking_acknowledgements_ = false;
  SharedDeviceList device_lists_;
};

}  // namespace vlz::web
