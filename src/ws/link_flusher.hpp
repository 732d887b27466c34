#pragma once
// The flush of every attached client's link on the hot thread. It holds the set of attached links
// and drives them; a link never calls it. It wakes once for a burst of published events, however
// many clients there are, and has each link take its client's events, and each link whose last
// write has gone write what waits for its client in one gathered write. Events that the hot thread
// publishes itself (the MONITORING receiver's) go out after the drain that published them, in the
// tick's one write per client; events published on another thread (a command's ChannelUpdate,
// discovery, an interface switch) wake the hot thread at once. It waits on every attached link's
// attention: a link that fell behind gets the DeviceList and the rest of the greeting from it,
// shared among the links that fall behind about then, and a link that ended leaves the set. While
// any link is attached it also looks every few seconds for clients that have stopped acknowledging
// what they are sent; with none left nothing is armed, so the hot context can run out of work.
// start(), attach() and device_lists() may be called from any thread; everything else runs on the
// hot thread.
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "state/app_state.hpp"
#include "util/asio.hpp"
#include "util/doorbell.hpp"
#include "wire/event_channel.hpp"
#include "ws/shared_device_list.hpp"

namespace vlz::ws {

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

  // The hot thread's executor, on which links are to be opened.
  const asio::any_io_executor& executor() const { return hot_; }

  // The link takes every event of `events` for its client from now on (ClientLink::attach) and
  // joins the flushes on the hot thread, unless it has ended meanwhile. The flusher does not keep
  // a link alive: its session does. Thread-safe.
  void attach(std::shared_ptr<ClientLink> link, wire::EventChannel::Receiver events);
  // The DeviceList of a client that comes or falls behind, shared with the others that do so about
  // then. Thread-safe.
  SharedDeviceList& device_lists() { return device_lists_; }

 private:
  // The flusher lives as long as this task, which its context ends.
  static asio::awaitable<void> run(std::shared_ptr<LinkFlusher> self, std::shared_ptr<util::Doorbell> doorbell);
  void flush();
  // Waits for the link's next call for attention, and answers it.
  void heed(const std::shared_ptr<ClientLink>& link);
  // The list and the rest of the greeting for a client that fell behind; nothing once the state has
  // gone, as the process ends.
  std::optional<SharedDeviceList::Taken> lag_list();
  // Ended links leave the set; with none left, no look for silent clients stays armed.
  void drop_ended();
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
  std::chrono::milliseconds unacknowledged_limit_;
  asio::steady_timer acknowledgement_check_;
  bool checking_acknowledgements_ = false;
  SharedDeviceList device_lists_;
};

}  // namespace vlz::ws
