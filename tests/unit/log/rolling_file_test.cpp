/*
 * Tests RollingFile, which sends each line to the file of that line's own UTC day and gives each
 * day's file its own size limit. The fixture's clock reads a shared time point, so set_time moves
 * the time the file sees after it has been opened. LocalTimeZone sets TZ for one test to show that
 * the day follows UTC, not local time. The cases cover switching at midnight, appending to an
 * existing file, naming what failed to open, falling back to the previous file, clock steps
 * backwards, pruning only when a new file is made, and per-day limits.
 */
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
    // The TZ value is copied into a string because a later setenv may invalidate the pointer
    // getenv returned; if TZ was unset, the destructor unsets it again.
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", tz, 1);
    // tzset makes the C library reread TZ; without it, local time conversions could keep using the
    // old zone.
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
  // Copying is deleted so that no second object restores TZ a second time.
  LocalTimeZone(const LocalTimeZone&) = delete;
  LocalTimeZone& operator=(const LocalTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// The fixture starts one millisecond before UTC midnight, so a single step of the clock crosses
// into the next day.
const json::SysTime kLastMilliOfDay = sys_days{2026y / 3 / 7} + 23h + 59min + 59s + 999ms;

class LogRollingFile : public testing::Test {
 protected:
  RollingFile::Clock clock() {
    // The lambda holds its own copy of the shared_ptr, so the file's clock and set_time always
    // refer to the same time point.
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
  file->write("before midnight\n", *now_);
  // One nanosecond before midnight still belongs to the 7th: the day is taken from the
  // full-precision time, not from a rounded one.
  set_time(sys_days{2026y / 3 / 7} + 23h + 59min + 59s + 999999999ns);
  file->write("last nanosecond\n", *now_);
  set_time(sys_days{2026y / 3 / 8});
  file->write("after midnight\n", *now_);
  set_time(sys_days{2026y / 3 / 8} + 23h);
  file->write("same day\n", *now_);

  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-07.log"), "before midnight\nlast nanosecond\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-08.log"), "after midnight\nsame day\n");
}

TEST_F(LogRollingFile, DaysWithoutLinesGetNoFile) {
  auto file = RollingFile::open(tmp_.path(), clock());
  ASSERT_TRUE(file.ok());
  set_time(sys_days{2026y / 3 / 11} + 5h);
  file->write("four days later\n", *now_);
  // A jump of four days opens only the file for the 11th; the days in between get no file.
  EXPECT_FALSE(fs::exists(tmp_.path() / "vl-zaderivezu.2026-03-08.log"));
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-11.log"), "four days later\n");
  set_time(sys_days{2026y / 3 / 11} + 23h);
  file->write("still the 11th\n", *now_);
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-11.log"), "four days later\nstill the 11th\n");
}

TEST_F(LogRollingFile, ANewRunOnTheSameDayAppends) {
  std::ofstream(tmp_.path() / "vl-zaderivezu.2026-03-07.log") << "earlier run\n";
  auto file = RollingFile::open(tmp_.path(), clock());
  ASSERT_TRUE(file.ok());
  file->write("this run\n", *now_);
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-07.log"), "earlier run\nthis run\n");
}

TEST_F(LogRollingFile, OpenFailuresNameWhatFailed) {
  std::ofstream(tmp_.path() / "logs") << "a regular file where the folder should be";
  testing::internal::CaptureStderr();
  const auto in_file = RollingFile::open(tmp_.path() / "logs", clock());
  // Whatever open prints to stderr is captured and dropped; only the returned error text is
  // checked.
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(in_file.ok());
  // Only the prefix is checked here, since the reason text for the failed directory creation is
  // not fixed by this test.
  EXPECT_TRUE(in_file.error().starts_with("failed to create log directory: ")) << in_file.error();

  fs::create_directory(tmp_.path() / "vl-zaderivezu.2026-03-07.log");
  const auto blocked = RollingFile::open(tmp_.path(), clock());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(), "failed to create initial log file: Is a directory");
}

TEST_F(LogRollingFile, UnopenableNewDayKeepsWritingToThePreviousFile) {
  auto file = RollingFile::open(tmp_.path(), clock());
  ASSERT_TRUE(file.ok());
  // A directory at the next day's path makes opening that day's file fail.
  fs::create_directory(tmp_.path() / "vl-zaderivezu.2026-03-08.log");
  set_time(sys_days{2026y / 3 / 8} + 1h);
  testing::internal::CaptureStderr();
  file->write("after midnight\n", *now_);
  file->write("and again\n", *now_);
  // One message for two writes: the failure is reported once, and both lines go on into the 7th's
  // file.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't create writer for logs: Is a directory\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-07.log"), "after midnight\nand again\n");
}

// A step of the wall clock back over midnight (NTP at boot, a resume) goes on in the earlier day's
// file, and lines that were queued across a step each go to the file of their own time.
TEST_F(LogRollingFile, EachLineGoesToTheFileOfItsOwnDay) {
  auto file = RollingFile::open(tmp_.path(), clock());
  ASSERT_TRUE(file.ok());
  const auto march_8 = sys_days{2026y / 3 / 8};
  // Each line's own timestamp picks its file: minus 1 min and minus 1 h from midnight go back to
  // the 7th, plus 1 s goes to the 8th, and plus 1 s minus 25 h goes to the 6th.
  file->write("before midnight\n", kLastMilliOfDay);
  file->write("after midnight\n", march_8 + 2s);
  file->write("stepped back\n", march_8 - 1min);
  file->write("an hour before\n", march_8 - 1h);
  file->write("caught up\n", march_8 + 1s);
  file->write("a day back at once\n", march_8 + 1s - 25h);

  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-07.log"),
            "before midnight\nstepped back\nan hour before\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-08.log"), "after midnight\ncaught up\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-06.log"), "a day back at once\n");
  // path() names the file of the last line written, here the 6th's.
  EXPECT_EQ(file->path(), tmp_.path() / "vl-zaderivezu.2026-03-06.log");
}

// Returning to a day whose file exists makes no new file, so it must not cost an old one.
TEST_F(LogRollingFile, GoingBackToAnExistingDaysFilePrunesNothing) {
  // Thirteen February files; open then adds the 7 March file as the 14th.
  for (int day = 1; day <= 13; ++day) {
    std::ofstream(tmp_.path() / ("vl-zaderivezu.2026-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                                 ".log"))
        << "old\n";
  }
  auto file = RollingFile::open(tmp_.path(), clock());  // the 14th file: 2026-03-07
  ASSERT_TRUE(file.ok());
  file->write("after midnight\n", sys_days{2026y / 3 / 8} + 1s);  // a 15th file, so the oldest goes
  // This count is taken after the new day's file has been made and the oldest pruned; stepping
  // back to the existing 7th's file must leave it unchanged.
  const auto after_new_day = std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator());
  file->write("stepped back\n", kLastMilliOfDay);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp_.path()), fs::directory_iterator()), after_new_day);
}

TEST_F(LogRollingFile, EachDaysFileHasItsOwnLimit) {
  // "earlier run\n" (12 bytes) plus "first line\n" (11) makes 23, within 30. The 15-byte line
  // would make 38, so it is refused. The 7-byte notice still goes, and the next day starts with a
  // fresh limit.
  std::ofstream(tmp_.path() / "vl-zaderivezu.2026-03-07.log") << "earlier run\n";  // counts against the limit
  auto file = RollingFile::open(tmp_.path(), clock(), 30);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->write("first line\n", *now_), RollingFile::Outcome::Written);
  EXPECT_EQ(file->write("over the limit\n", *now_), RollingFile::Outcome::LimitReached);
  EXPECT_EQ(file->write_past_limit("notice\n"), RollingFile::Outcome::Written);
  EXPECT_EQ(file->write("x\n", *now_), RollingFile::Outcome::OverLimit);
  set_time(sys_days{2026y / 3 / 8} + 1h);
  EXPECT_EQ(file->write("next day\n", *now_), RollingFile::Outcome::Written);
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-07.log"), "earlier run\nfirst line\nnotice\n");
  EXPECT_EQ(read_file(tmp_.path() / "vl-zaderivezu.2026-03-08.log"), "next day\n");
}

}  // namespace
}  // namespace vlz::log
