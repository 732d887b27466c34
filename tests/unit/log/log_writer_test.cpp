#include "log/log_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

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
  auto guard = start_log_writer(channel, open_at_noon(tmp.path()));
  ASSERT_TRUE(guard.ok()) << guard.error();
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const auto line = "{\"n\":" + std::to_string(i) + "}\n";
    expected += line;
    ASSERT_TRUE(channel->try_send(line));
  }
  guard->reset();
  EXPECT_EQ(read_file(tmp.path() / kFileName), expected);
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
    for (int i = 0; i < 100; ++i) channel.try_send(line);
  }

  TempDir tmp_;
  int reader_ = -1;
};

TEST_F(LogWriterStuck, NoRoomForTheShutdownRequestGivesUpAfterAShortWait) {
  auto channel = std::make_shared<LineChannel>(200);
  auto guard = start_log_writer(channel, open_at_noon(tmp_.path()));
  ASSERT_TRUE(guard.ok());
  fill_pipe(*channel);
  std::this_thread::sleep_for(100ms);  // the writer takes what it can and blocks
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
  auto guard = start_log_writer(channel, open_at_noon(tmp_.path()));
  ASSERT_TRUE(guard.ok());
  fill_pipe(*channel);
  std::this_thread::sleep_for(100ms);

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
