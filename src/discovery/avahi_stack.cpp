/*
 * Runs the process's single Avahi client on a threaded poll of its own and carries commands onto
 * that thread. post() appends a command under commands_mutex_ and writes to an eventfd. on_wake
 * then takes the whole queue on the poll thread and runs it in order. connect() creates the
 * client, and on_client_state records each state and forwards it to every attached session core.
 * On failure the cores drop their objects, and a reconnect timeout frees the client and makes a
 * new one; outage_reported_ keeps an outage to one error line until the daemon runs again.
 */
#include "discovery/avahi_stack.hpp"

#include <avahi-common/error.h>
#include <avahi-common/timeval.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "discovery/avahi_mdns.hpp"
#include "discovery/avahi_session.hpp"
#include "log/log.hpp"

namespace vlz::discovery {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::discovery";
// Without a system bus there is no event that announces the daemon: try again now and then.
constexpr unsigned kRetryMs = 5000;

std::string_view state_name(AvahiClientState state) {
  switch (state) {
    case AVAHI_CLIENT_S_REGISTERING:
      return "registering";
    case AVAHI_CLIENT_S_RUNNING:
      return "running";
    case AVAHI_CLIENT_S_COLLISION:
      return "host name collision";
    case AVAHI_CLIENT_FAILURE:
      return "failure";
    case AVAHI_CLIENT_CONNECTING:
      return "connecting";
  }
  // Only a state outside the listed ones gets here.
  return "unknown";
}

}  // namespace

std::shared_ptr<Mdns> start_avahi_mdns() { return AvahiStack::start(); }

std::shared_ptr<AvahiStack> AvahiStack::start() {
  // Built with new because the constructor is private, which make_shared cannot reach.
  std::shared_ptr<AvahiStack> stack(new AvahiStack());
  stack->begin();
  return stack;
}

void AvahiStack::begin() {
  // The message is stored for start_session() to return. thread_started_ then stays false, so
  // every session is refused.
  const auto failed = [this](std::string error) {
    start_error_ = std::move(error);
    VLZ_ERROR(kTarget, "Could not start the mDNS stack", {"error", start_error_});
  };
  poll_ = avahi_threaded_poll_new();
  if (!poll_) return failed("could not create the Avahi event loop");
  api_ = avahi_threaded_poll_get(poll_);
  wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) return failed(std::error_code(errno, std::system_category()).message());
  if (!api_->watch_new(api_, wake_fd_, AVAHI_WATCH_IN, on_wake, this))
    return failed("could not watch the wake-up descriptor");
  // Runs first thing on the poll thread, so that this call never waits for D-Bus.
  post([this] { connect(); });
  if (avahi_threaded_poll_start(poll_) < 0) return failed("could not start the Avahi thread");
  thread_started_ = true;
}

AvahiStack::~AvahiStack() {
  // Stopping waits for the poll thread to end, so from here on nothing else touches the client or
  // the cores.
  if (thread_started_) avahi_threaded_poll_stop(poll_);
  // The thread has stopped: what is left runs here, with the client still allocated.
  {
    std::lock_guard lock(commands_mutex_);
    // Pending commands are dropped without running; clearing them releases the core pointers they
    // hold.
    commands_.clear();
  }
  // Moved out first because close() calls detach(), which erases from cores_ and would disturb
  // this loop.
  auto cores = std::move(cores_);
  for (const auto& core : cores) core->close();
  cores.clear();
  if (client_) avahi_client_free(client_);
  if (poll_) avahi_threaded_poll_free(poll_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

Result<std::shared_ptr<MdnsSession>> AvahiStack::start_session() {
  if (!thread_started_) return fail(start_error_);
  auto core = std::make_shared<AvahiSessionCore>(*this);
  post([this, core] { attach(core); });
  // shared_from_this() works because start() creates every stack inside a shared_ptr.
  return std::shared_ptr<MdnsSession>(std::make_shared<AvahiSession>(shared_from_this(), std::move(core)));
}

void AvahiStack::post(std::function<void()> command) {
  // Without an eventfd nothing would ever run the command, so it is not queued at all.
  if (wake_fd_ < 0) return;
  {
    std::lock_guard lock(commands_mutex_);
    commands_.push_back(std::move(command));
  }
  const std::uint64_t one = 1;
  // An eventfd counter does not fill up in practice; a failed write would only delay the command
  // until the next one wakes the thread.
  (void)!::write(wake_fd_, &one, sizeof one);
}

void AvahiStack::on_wake(AvahiWatch*, int fd, AvahiWatchEvent, void* userdata) {
  auto& self = *static_cast<AvahiStack*>(userdata);
  std::uint64_t count = 0;
  (void)!::read(fd, &count, sizeof count);
  std::deque<std::function<void()>> commands;
  {
    std::lock_guard lock(self.commands_mutex_);
    // The counter is drained before the queue is taken. A post that races with this either lands
    // in this batch or leaves the descriptor readable for the next wake, and an empty batch is
    // harmless. Commands run outside the lock, so a command can post() again.
    commands.swap(self.commands_);
  }
  for (auto& command : commands) command();
}

AvahiClient* AvahiStack::connected_client() const {
  // These three states mean the client talks to a daemon. CONNECTING and FAILURE do not.
  const bool connected = client_state_ == AVAHI_CLIENT_S_RUNNING || client_state_ == AVAHI_CLIENT_S_REGISTERING ||
                         client_state_ == AVAHI_CLIENT_S_COLLISION;
  return client_ && connected ? client_ : nullptr;
}

bool AvahiStack::daemon_running() const { return client_ && client_state_ == AVAHI_CLIENT_S_RUNNING; }

void AvahiStack::attach(std::shared_ptr<AvahiSessionCore> core) {
  cores_.push_back(core);
  // A new core learns the present state at once, so its browses can start without waiting for the
  // next state change.
  core->on_daemon_state();
}

void AvahiStack::detach(const AvahiSessionCore* core) {
  std::erase_if(cores_, [core](const auto& attached) { return attached.get() == core; });
}

void AvahiStack::connect() {
  int error = 0;
  // With AVAHI_CLIENT_NO_FAIL a missing daemon leaves the client waiting in CONNECTING. A null
  // return means the client could not be made at all, and only the timer retries.
  AvahiClient* client = avahi_client_new(api_, AVAHI_CLIENT_NO_FAIL, on_client_state, this, &error);
  if (!client) {
    client_ = nullptr;
    client_state_ = AVAHI_CLIENT_FAILURE;
    report_unreachable(avahi_strerror(error));
    schedule_reconnect(kRetryMs);
    return;
  }
  client_ = client;
}

void AvahiStack::schedule_reconnect(unsigned delay_ms) {
  // Only one reconnect waits at a time; a second request keeps the first one's deadline.
  if (reconnect_) return;
  timeval when{};
  // This sets when to now plus delay_ms milliseconds, so 0 fires on the next loop turn.
  avahi_elapse_time(&when, delay_ms, 0);
  reconnect_ = api_->timeout_new(api_, &when, on_reconnect, this);
}

void AvahiStack::on_reconnect(AvahiTimeout* timeout, void* userdata) {
  auto& self = *static_cast<AvahiStack*>(userdata);
  self.api_->timeout_free(timeout);
  self.reconnect_ = nullptr;
  // Freed here, not inside its own state callback: the dead client's objects went with
  // on_connection_lost.
  if (self.client_) avahi_client_free(std::exchange(self.client_, nullptr));
  self.client_state_ = AVAHI_CLIENT_CONNECTING;
  self.connect();
}

void AvahiStack::report_unreachable(const std::string& error) {
  if (outage_reported_) return;
  outage_reported_ = true;
  VLZ_ERROR(kTarget, "avahi-daemon is not reachable — device discovery and the web service announcement wait for it",
            {"error", error});
}

void AvahiStack::on_client_state(AvahiClient* client, AvahiClientState state, void* userdata) {
  auto& self = *static_cast<AvahiStack*>(userdata);
  // Called first from inside avahi_client_new, before it has returned the pointer.
  self.client_ = client;
  self.client_state_ = state;
  VLZ_DEBUG(log::kDnsSdTarget, "Daemon state changed", {"state", state_name(state)});
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      if (self.outage_reported_) {
        VLZ_INFO(kTarget, "avahi-daemon is reachable — device discovery and the web service announcement resume");
      }
      self.outage_reported_ = false;
      // Besides closing an outage, running notifies the cores like the other connected states.
      [[fallthrough]];
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
      for (const auto& core : self.cores_) core->on_daemon_state();
      return;
    case AVAHI_CLIENT_CONNECTING:
      // Under NO_FAIL the client waits for the daemon by itself, so this only reports and
      // schedules nothing.
      self.report_unreachable("avahi-daemon is not running");
      return;
    case AVAHI_CLIENT_FAILURE: {
      const int error = avahi_client_errno(client);
      // The cores free their browsers and entry groups while the failed client is still allocated.
      for (const auto& core : self.cores_) core->on_connection_lost();
      if (error == AVAHI_ERR_DISCONNECTED) {
        // This warning is the outage's one report; the daemon's return is logged as usual.
        VLZ_WARN(kTarget, "Lost the connection to avahi-daemon — waiting for it to return",
                 {"error", std::string(avahi_strerror(error))});
        self.outage_reported_ = true;
        // A delay of 0 means the new client is made on the next loop turn and then waits in
        // CONNECTING for the daemon.
        self.schedule_reconnect(0);
      } else {
        self.report_unreachable(avahi_strerror(error));
        self.schedule_reconnect(kRetryMs);
      }
      return;
    }
  }
}

}  // namespace vlz::discovery
