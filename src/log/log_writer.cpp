#include "log/log_writer.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "log/console_output.hpp"
#include "log/event.hpp"
#include "log/json_line.hpp"
#include "log/thread_number.hpp"

namespace vlz::log {
namespace {

constexpr std::size_t kWriterStackSize = 2 * 1024 * 1024;
constexpr auto kShutdownSendTimeout = std::chrono::milliseconds(100);
constexpr auto kShutdownConfirmTimeout = std::chrono::seconds(1);
// Once lines are lost, the file is tried again only when its file system has this much room: on a
// full disk a short line still fits in what a longer one left, and the writer would say every few
// lines that the file can be written again and then that it cannot.
constexpr std::uint64_t kRoomToResume = 64 * 1024;

// What the writer thread owns. Belongs to the writer thread once started.
struct WriterTask {
  std::shared_ptr<LineChannel> channel;
  RollingFile file;
  Colours colours;
  std::promise<void> finished;
  // Lines the file refused since it last took one; the first of them is said on the console.
  std::uint64_t lost = 0;

  void run() {
    for (;;) {
      for (auto& item : channel->receive_all()) {
        if (item.shutdown) {
          finished.set_value();
          return;
        }
        if (lost > 0 && !file.has_room(kRoomToResume)) {
          ++lost;
          continue;
        }
        switch (file.write(item.line, item.time)) {
          case RollingFile::Outcome::Written:
            if (lost > 0) announce_writable_again();
            break;
          case RollingFile::Outcome::Lost:
            if (lost++ == 0) announce_unwritable();
            break;
          case RollingFile::Outcome::LimitReached:
            announce_limit();
            break;
          case RollingFile::Outcome::OverLimit:
            break;
        }
      }
    }
  }

  // The writer's own notices are formatted here rather than emitted: an emitted event would queue
  // behind the lines it is about and then find the file full or unwritable.
  void announce_limit() {
    const Field fields[] = {{"limit_bytes", file.max_file_bytes()}};
    if (const auto line = announce(Level::Warn, "Log file size limit reached — dropping further lines until the next day",
                                   fields, __LINE__)) {
      file.write_past_limit(*line);
    }
  }

  // On the console only: the file is what cannot be written.
  void announce_unwritable() {
    const auto path = debug(file.path());
    const auto error = file.last_error().message();
    const Field fields[] = {{"path", path}, {"error", error}};
    (void)announce(Level::Warn, "Cannot write the log file — its lines are lost until it can be written again", fields,
                   __LINE__);
  }

  void announce_writable_again() {
    const auto path = debug(file.path());
    const Field fields[] = {{"path", path}, {"lines_lost", lost}};
    lost = 0;
    if (const auto line = announce(Level::Info, "The log file can be written again", fields, __LINE__)) {
      file.write_past_limit(*line);
    }
  }

  // Writes the notice on the console and returns its JSON line, when it passes the filter.
  std::optional<std::string> announce(Level level, std::string_view message, std::span<const Field> fields,
                                      std::uint32_t source_line) {
    if (!enabled(level, kProgramTarget)) return std::nullopt;
    const Event event{.level = level,
                      .target = kProgramTarget,
                      .message = message,
                      .file = __FILE__,
                      .line = source_line,
                      .fields = fields};
    const auto now = utc_now();
    write_console_line(event, now, colours);
    std::string line;
    append_json_line(line, event, now, current_thread_number());
    return line;
  }
};

void* writer_thread_main(void* arg) {
  pthread_setname_np(pthread_self(), "vlz-log-writer");
  std::unique_ptr<WriterTask> task(static_cast<WriterTask*>(arg));
  task->run();
  return nullptr;
}

// Held by the entry point; released (destroyed) only on the way out after a start-up failure.
// Main thread only.
class WriterGuard final : public LogGuard {
 public:
  WriterGuard(std::shared_ptr<LineChannel> channel, pthread_t thread, std::future<void> finished)
      : channel_(std::move(channel)), thread_(thread), finished_(std::move(finished)) {}
  WriterGuard(const WriterGuard&) = delete;
  WriterGuard& operator=(const WriterGuard&) = delete;

  ~WriterGuard() override {
    if (!channel_->send_shutdown(kShutdownSendTimeout)) {
      flockfile(stdout);
      std::fputs("Failed to send shutdown signal to logging worker. Error: timed out waiting on send operation\n",
                 stdout);
      std::fflush(stdout);
      funlockfile(stdout);
      pthread_detach(thread_);
      return;
    }
    if (finished_.wait_for(kShutdownConfirmTimeout) == std::future_status::ready) {
      pthread_join(thread_, nullptr);
    } else {
      pthread_detach(thread_);
    }
  }

 private:
  std::shared_ptr<LineChannel> channel_;
  pthread_t thread_;
  std::future<void> finished_;
};

}  // namespace

Result<std::unique_ptr<LogGuard>> start_log_writer(std::shared_ptr<LineChannel> channel, RollingFile file,
                                                   Colours colours) {
  auto task = std::make_unique<WriterTask>(
      WriterTask{.channel = channel, .file = std::move(file), .colours = colours, .finished = {}});
  auto finished = task->finished.get_future();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kWriterStackSize);
  pthread_t thread{};
  const int rc = pthread_create(&thread, &attr, writer_thread_main, task.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return fail("failed to spawn the non-blocking log writer thread: " + std::system_category().message(rc));
  }
  static_cast<void>(task.release());  // the thread owns it now
  return std::unique_ptr<LogGuard>(std::make_unique<WriterGuard>(std::move(channel), thread, std::move(finished)));
}

}  // namespace vlz::log
