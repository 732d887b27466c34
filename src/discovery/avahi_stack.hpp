#pragma once
// The process's Avahi client on a threaded poll of its own. Every Avahi object is created, used
// and freed on the poll's thread; other threads reach it only through post(), so no Avahi call
// ever runs on a runtime worker, and none waits for another thread's. The client is made with
// AVAHI_CLIENT_NO_FAIL: without a daemon it waits for one, and when the daemon goes away it is
// made anew and every session's browses and announcements come back once the daemon is there.
#include <avahi-client/client.h>
#include <avahi-common/thread-watch.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/mdns.hpp"

namespace vlz::discovery {

class AvahiSessionCore;

// Thread-safe where marked below; everything else on the poll thread only.
class AvahiStack final : public Mdns, public std::enable_shared_from_this<AvahiStack> {
 public:
  // Thread-safe. Never fails: what cannot start is logged, and sessions are then refused.
  static std::shared_ptr<AvahiStack> start();
  ~AvahiStack() override;
  AvahiStack(const AvahiStack&) = delete;
  AvahiStack& operator=(const AvahiStack&) = delete;

  // Thread-safe.
  Result<std::shared_ptr<MdnsSession>> start_session() override;
  // Thread-safe: runs `command` on the poll thread, after every command posted before it.
  void post(std::function<void()> command);

  // Poll thread only: the client while it talks to a daemon, else nullptr; and whether the daemon
  // is running (announcements may be committed only then).
  AvahiClient* connected_client() const;
  bool daemon_running() const;
  void attach(std::shared_ptr<AvahiSessionCore> core);
  void detach(const AvahiSessionCore* core);

 private:
  AvahiStack() = default;
  void begin();

  void connect();
  void schedule_reconnect(unsigned delay_ms);
  void report_unreachable(const std::string& error);
  static void on_client_state(AvahiClient* client, AvahiClientState state, void* userdata);
  static void on_wake(AvahiWatch* watch, int fd, AvahiWatchEvent event, void* userdata);
  static void on_reconnect(AvahiTimeout* timeout, void* userdata);

  // Set before the poll thread starts, then read only.
  AvahiThreadedPoll* poll_ = nullptr;
  const AvahiPoll* api_ = nullptr;
  int wake_fd_ = -1;
  bool thread_started_ = false;
  std::string start_error_;

  std::mutex commands_mutex_;
  std::deque<std::function<void()>> commands_;

  // Poll thread only.
  AvahiClient* client_ = nullptr;
  AvahiClientState client_state_ = AVAHI_CLIENT_CONNECTING;
  AvahiTimeout* reconnect_ = nullptr;
  bool outage_reported_ = false;
  std::vector<std::shared_ptr<AvahiSessionCore>> cores_;
};

}  // namespace vlz::discovery
