#include "log/log_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "log/log.hpp"
#include "temp_dir.hpp"

namespace vlz::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing_support::TempDir;

const json::SysTime kNoon = sys_days{2026y / 3 / 7} + 12h;
const char* const kFileName = "vl-zaderivezu.2026-03-07.log";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

RollingFile open_at_noon(const fs::path& dir) {
  auto file = RollingFile::open(dir, [] { return kNoon; });
  EXPECT_TRUE(file.ok());
  return std::move(file).value();
}

TEST(LogWriter, ReleasingTheGuardWritesEverythingQueuedInOrder) {
  const TempDir tmp;
  auto channel = std::make_shared<LineChannel>();
  auto guard = start_log_writer(channel, open_at_noon(tmp.path()), Colours::Off);
  ASSERT_TRUE(guard.ok()) << guard.error();
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const auto line = "{\"n\":" + std::to_string(i) + "}\n";
    expected += line;
    ASSERT_TRUE(channel->try_send(line, kNoon));
  }
  guard->reset();
  EXPECT_EQ(read_file(tmp.path() / kFileName), expected);
}

TEST(LogWriter, AFullDaysFileSaysSoOnceInItsLastLineAndOnTheConsole) {
  const TempDir tmp;
  const ScopedCapture filter("warn");  // the writer's notice passes the filter like any event
  auto channel = std::make_shared<LineChannel>();
  auto file = RollingFile::open(tmp.path(), [] { return kNoon; }, 100);  // room for two lines of 40 bytes
  ASSERT_TRUE(file.ok());
  auto guard = start_log_writer(channel, std::move(file).value(), Colours::Off);
  ASSERT_TRUE(guard.ok());
  const std::string line = "{\"n\":\"" + std::string(30, 'x') + "\"}\n";  // 40 bytes
  // The writer may say so on the console as soon as the third line is sent.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(channel->try_send(line, kNoon));
  guard->reset();
  const std::string console = testing::internal::GetCapturedStdout();

  const std::string content = read_file(tmp.path() / kFileName);
  ASSERT_TRUE(content.starts_with(line + line));
  const auto notice = nlohmann::json::parse(content.substr(2 * line.size()));  // one line, and only one
  EXPECT_EQ(notice["level"], "WARN");
  EXPECT_EQ(notice["target"], "vl_zaderivezu");
  const std::string message = "Log file size limit reached \u2014 dropping further lines until the next day";
  EXPECT_EQ(notice["fields"]["message"], message);
  EXPECT_EQ(notice["fields"]["limit_bytes"], 100);
  EXPECT_NE(console.find(" WARN vl_zaderivezu: "), std::string::npos) << console;
  EXPECT_NE(console.find(message + " limit_bytes=100\n"), std::string::npos) << console;
  EXPECT_EQ(console.find('\n'), console.size() - 1) << console;
}

// A disk that refuses the writes numbered [first_refused, last_refused] (from 1) with ENOSPC and
// passes the others to the file; its first `roomless_looks` looks at its free space find none.
// Used by the writer thread, then read by the test after the join.
struct FillingDisk final : FileIo {
  int first_refused = 0;
  int last_refused = 0;
  int roomless_looks = 0;
  int calls = 0;

  long write(int fd, std::string_view bytes) override {
    ++calls;
    if (calls >= first_refused && calls <= last_refused) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, bytes.data(), bytes.size());
  }
  std::optional<std::uint64_t> size(int fd) override { return system_file_io().size(fd); }
  bool truncate(int fd, std::uint64_t size) override { return system_file_io().truncate(fd, size); }
  std::optional<std::uint64_t> free_bytes(int) override {
    if (roomless_looks > 0) {
      --roomless_looks;
      return 0;
    }
    return std::nullopt;
  }
};

TEST(LogWriter, AFullDiskIsSaidOnceOnTheConsoleAndAgainWithTheLinesLostWhenItTakesLinesAgain) {
  struct Case {
    const char* name;
    int first_refused, last_refused, roomless_looks;
  };
  // Either way lines 2 to 4 are lost. On a really full disk a short line may still fit in what a
  // longer one left: lines that come while the disk has no room are not even tried.
  const Case cases[] = {{"writes 2 to 4 refused", 2, 4, 0}, {"write 2 refused, then no room for two lines", 2, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir tmp;
    const ScopedCapture filter("info");
    FillingDisk disk;
    disk.first_refused = c.first_refused;
    disk.last_refused = c.last_refused;
    disk.roomless_looks = c.roomless_looks;
    auto channel = std::make_shared<LineChannel>();
    auto file = RollingFile::open(tmp.path(), [] { return kNoon; }, kMaxFileBytes, disk);
    ASSERT_TRUE(file.ok());
    auto guard = start_log_writer(channel, std::move(file).value(), Colours::Off);
    ASSERT_TRUE(guard.ok());
    // The writer may say so on the console as soon as the second line is sent.
    testing::internal::CaptureStdout();
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(channel->try_send("{\"n\":" + std::to_string(i) + "}\n", kNoon));
    guard->reset();
    const std::string console = testing::internal::GetCapturedStdout();

    const auto path = debug(tmp.path() / kFileName);
    const std::string cannot = "Cannot write the log file \u2014 its lines are lost until it can be written again";
    const std::string again = "The log file can be written again";
    EXPECT_NE(console.find(" WARN vl_zaderivezu: "), std::string::npos) << console;
    EXPECT_NE(console.find(cannot + " path=" + path + " error=No space left on device\n"), std::string::npos)
        << console;
    EXPECT_NE(console.find(" INFO vl_zaderivezu: "), std::string::npos) << console;
    EXPECT_NE(console.find(again + " path=" + path + " lines_lost=3\n"), std::string::npos) << console;
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 2) << console;

    const std::string content = read_file(tmp.path() / kFileName);
    const auto first_line_end = content.find('\n') + 1;
    const auto fifth_line_end = content.find('\n', first_line_end) + 1;
    EXPECT_EQ(content.substr(0, fifth_line_end), "{\"n\":1}\n{\"n\":5}\n");
    const auto notice_end = content.find('\n', fifth_line_end) + 1;
    const auto notice = nlohmann::json::parse(content.substr(fifth_line_end, notice_end - fifth_line_end));
    EXPECT_EQ(notice["level"], "INFO");
    EXPECT_EQ(notice["fields"]["message"], again);
    EXPECT_EQ(notice["fields"]["lines_lost"], 3);
    EXPECT_EQ(content.substr(notice_end), "{\"n\":6}\n");
  }
}

// The log file is a pipe that nobody reads, so the writer thread blocks in write() once the pipe
// is full: the guard must give up after its bounded waits instead of hanging the exit path.
class LogWriterStuck : public testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);  // as the program does; the pipe's reader closes at the end
    ASSERT_EQ(mkfifo((tmp_.path() / kFileName).c_str(), 0600), 0);
    reader_ = ::open((tmp_.path() / kFileName).c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
  }
  void TearDown() override {
    if (reader_ >= 0) ::close(reader_);  // unblocks the writer, whose writes now fail
  }

  // Enough lines to fill the pipe (64 KiB) and block the writer.
  static void fill_pipe(LineChannel& channel) {
    const std::string line(1024, 'x');
    for (int i = 0; i < 100; ++i) channel.try_send(line, kNoon);
  }

  // True once the writer has filled the pipe, so that its next write blocks.
  bool pipe_filled() const {
    const int capacity = ::fcntl(reader_, F_GETPIPE_SZ);
    const auto deadline = steady_clock::now() + 10s;
    int queued = 0;
    while (::ioctl(reader_, FIONREAD, &queued) == 0 && queued < capacity) {
      if (steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return capacity > 0 && queued >= capacity;
  }

  TempDir tmp_;
  int reader_ = -1;
};

TEST_F(LogWriterStuck, NoRoomForTheShutdownRequestGivesUpAfterAShortWait) {
  auto channel = std::make_shared<LineChannel>(200);
  auto guard = start_log_writer(channel, open_at_noon(tmp_.path()), Colours::Off);
  ASSERT_TRUE(guard.ok());
  fill_pipe(*channel);
  ASSERT_TRUE(pipe_filled());  // the writer takes what it can and blocks
  fill_pipe(*channel);
  fill_pipe(*channel);
  ASSERT_EQ(channel->size(), 200U);

  testing::internal::CaptureStdout();
  const auto start = steady_clock::now();
  guard->reset();
  const auto waited = steady_clock::now() - start;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failed to send shutdown signal to logging worker. Error: timed out waiting on send operation\n");
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 600ms);
}

TEST_F(LogWriterStuck, UnconfirmedShutdownIsWaitedForAtMostOneSecond) {
  auto channel = std::make_shared<LineChannel>();
  auto guard = start_log_writer(channel, open_at_noon(tmp_.path()), Colours::Off);
  ASSERT_TRUE(guard.ok());
  fill_pipe(*channel);
  ASSERT_TRUE(pipe_filled());

  testing::internal::CaptureStdout();
  const auto start = steady_clock::now();
  guard->reset();
  const auto waited = steady_clock::now() - start;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_GE(waited, 1s);
  EXPECT_LT(waited, 1500ms);
}

}  // namespace
}  // namespace vlz::log
