#include "log/rolling_file.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "temp_dir.hpp"

namespace vlz::log {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing_support::TempDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets the process's local time zone for one test.
class LocalTimeZone {
 public:
  explicit LocalTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~LocalTimeZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  LocalTimeZone(const LocalTimeZone&) = delete;
  LocalTimeZone& operator=(const LocalTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

const json::SysTime kLastMilliOfDay = sys_days{2026y / 3 / 7} + 23h + 59min + 59s + 999ms;

class LogRollingFile : public testing::Test {
 protected:
  RollingFile::Clock clock() {
    return [now = now_] { return *now; };
  }
  void set_time(json::SysTime t) { *now_ = t; }

  TempDir tmp_;
  std::shared_ptr<json::SysTime> now_ = std::make_shared<json::SysTime>(kLastMilliOfDay);
};

TEST_F(LogRollingFile, SwitchesFilesOnTheFirstWriteAfterUtcMidnight) {
  const LocalTimeZone far_east("XYZ-14");  // local midnight is not UTC midnight here
  auto file = RollingFile::open(tmp_.path(), clock());
  ASSERT_TRUE(file.ok()) << file.error();
  file->write("before midnight\n");
  set_time(sys_days{2026y / 3 / 7} + 23h + 59min + 59s + 999999999ns);
  file->write("last nanosecond\n");
  set_time(sys_days{2026y / 3 / 8});
  file->write("after midnight\n");
  set_time(sys_days{2026y / 3 / 8} + 23h);
  file->write("same day\n");

  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-07.log"), "before midnight\nlast nanosecond\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-08.log"), "after midnight\nsame day\n");
}

TEST_F(LogRollingFile, DaysWithoutLinesGetNoFile) {
  auto file = RollingFile::open(tmp_.path(), clock());
  ASSERT_TRUE(file.ok());
  set_time(sys_days{2026y / 3 / 11} + 5h);
  file->write("four days later\n");
  EXPECT_FALSE(fs::exists(tmp_.path() / "vl-zaderivezu.2026-03-08.log"));
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-11.log"), "four days later\n");
  set_time(sys_days{2026y / 3 / 11} + 23h);
  file->write("still the 11th\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-11.log"), "four days later\nstill the 11th\n");
}

TEST_F(LogRollingFile, ANewRunOnTheSameDayAppends) {
  std::ofstream(tmp_.path() / "vl-zaderivezu.2026-03-07.log") << "earlier run\n";
  auto file = RollingFile::open(tmp_.path(), clock());
  ASSERT_TRUE(file.ok());
  file->write("this run\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-07.log"), "earlier run\nthis run\n");
}

TEST_F(LogRollingFile, OpenFailuresNameWhatFailed) {
  std::ofstream(tmp_.path() / "logs") << "a regular file where the folder should be";
  testing::internal::CaptureStderr();
  const auto in_file = RollingFile::open(tmp_.path() / "logs", clock());
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(in_file.ok());
  EXPECT_TRUE(in_file.error().starts_with("failed to create log directory: ")) << in_file.error();

  fs::create_directory(tmp_.path() / "vl-zaderivezu.2026-03-07.log");
  const auto blocked = RollingFile::open(tmp_.path(), clock());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "failed to create initial log file: Is a directory");
}

TEST_F(LogRollingFile, UnopenableNewDayKeepsWritingToThePreviousFile) {
  auto file = RollingFile::open(tmp_.path(), clock());
  ASSERT_TRUE(file.ok());
  fs::create_directory(tmp_.path() / "vl-zaderivezu.2026-03-08.log");
  set_time(sys_days{2026y / 3 / 8} + 1h);
  testing::internal::CaptureStderr();
  file->write("after midnight\n");
  file->write("and again\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't create writer for logs: Is a directory\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-07.log"), "after midnight\nand again\n");
}

TEST_F(LogRollingFile, EachDaysFileHasItsOwnLimit) {
  std::ofstream(tmp_.path() / "vl-zaderivezu.2026-03-07.log") << "earlier run\n";  // counts against the limit
  auto file = RollingFile::open(tmp_.path(), clock(), 30);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->write("first line\n"), RollingFile::Outcome::Written);
  EXPECT_EQ(file->write("over the limit\n"), RollingFile::Outcome::LimitReached);
  EXPECT_EQ(file->write_past_limit("notice\n"), RollingFile::Outcome::Written);
  EXPECT_EQ(file->write("x\n"), RollingFile::Outcome::OverLimit);
  set_time(sys_days{2026y / 3 / 8} + 1h);
  EXPECT_EQ(file->write("next day\n"), RollingFile::Outcome::Written);
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-07.log"), "earlier run\nfirst line\nnotice\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-08.log"), "next day\n");
}

}  // namespace
}  // namespace vlz::log
