/*
 * Tests the helpers around one day's log file: naming it from a UTC timestamp, opening it for
 * append with missing directories created, and pruning old log files by birth time. The pruning
 * tests depend on statx birth times. The fixture skips them where the file system records none,
 * and BirthOrder makes each created file strictly newer than the one before, so birth order equals
 * creation order. The error tests check which stage an OpenError names and the single line prune
 * prints to stderr.
 */
#include "log/log_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The umask can only be read by setting it, so it is set to 0 and restored at once; the first call
// returns the mask that was in effect.
mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

TEST(LogFileName, UsesTheUtcDate) {
  // The last millisecond of a day still names that day and exact midnight names the next, with no
  // local time zone applied.
  EXPECT_EQ(log_file_name(sys_days{2026y / 3 / 7} + 23h + 59min + 59s + 999ms), "vl-zaderivezu.2026-03-07.log");
  EXPECT_EQ(log_file_name(sys_days{2026y / 3 / 8}), "vl-zaderivezu.2026-03-08.log");
  EXPECT_EQ(log_file_name(sys_days{2031y / 12 / 31} + 12h), "vl-zaderivezu.2031-12-31.log");
}

TEST(LogOpenFile, CreatesMissingDirectoriesAndAppends) {
  const TempDir tmp;
  const auto dir = tmp.path() / "data" / "vl-zaderivezu" / "logs";
  // Opening the same name twice must append: the second open keeps the first line instead of
  // truncating it.
  for (const char* text : {"first\n", "second\n"}) {
    auto fd = open_log_file(dir, "vl-zaderivezu.2026-03-07.log");
    ASSERT_TRUE(fd.ok());
    ASSERT_EQ(::write(fd->get(), text, std::char_traits<char>::length(text)),
              static_cast<ssize_t>(std::char_traits<char>::length(text)));
  }
  EXPECT_EQ(read_file(dir / "vl-zaderivezu.2026-03-07.log"), "first\nsecond\n");
  struct stat st {};
  ASSERT_EQ(stat((dir / "vl-zaderivezu.2026-03-07.log").c_str(), &st), 0);
  // The file is expected with 0666 and the directory with 0777, each reduced by the umask; for
  // example, umask 022 gives 0644 and 0755.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~current_umask());
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~current_umask());
}

TEST(LogOpenFile, RegularFileInPlaceOfTheDirectoryIsADirectoryError) {
  const TempDir tmp;
  // A regular file where the directory should be makes directory creation fail, so the stage is
  // CreateDirectory rather than OpenFile.
  std::ofstream(tmp.path() / "logs") << "not a folder";
  const auto fd = open_log_file(tmp.path() / "logs", "vl-zaderivezu.2026-03-07.log");
  ASSERT_FALSE(fd.ok());
  EXPECT_EQ(fd.error().stage, OpenError::Stage::CreateDirectory);
  EXPECT_FALSE(fd.error().reason.empty());
}

TEST(LogOpenFile, UnopenableFileIsAnOpenError) {
  const TempDir tmp;
  // A directory at the file's own path lets the directory step pass but makes the open fail with
  // EISDIR.
  fs::create_directory(tmp.path() / "vl-zaderivezu.2026-03-07.log");
  const auto fd = open_log_file(tmp.path(), "vl-zaderivezu.2026-03-07.log");
  ASSERT_FALSE(fd.ok());
  EXPECT_EQ(fd.error().stage, OpenError::Stage::OpenFile);
  EXPECT_EQ(fd.error().reason, "Is a directory");
}

std::optional<statx_timestamp> birth_time(const fs::path& path) {
  struct statx st {};
  // AT_SYMLINK_NOFOLLOW stats a symlink itself rather than its target.
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0) return std::nullopt;
  // A successful statx can still leave the birth time unfilled; only the mask bit says whether it
  // is there.
  if ((st.stx_mask & STATX_BTIME) == 0) return std::nullopt;
  return st.stx_btime;
}

bool later(const statx_timestamp& a, const statx_timestamp& b) {
  // Seconds decide first, nanoseconds only on equal seconds; equal times are not later.
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Creates files one after another, each born strictly after the one before (file system clocks
// are coarse, so a file may have to be made again after a pause).
class BirthOrder {
 public:
  void create(const fs::path& path) {
    for (;;) {
      std::ofstream(path) << "x\n";
      const auto born = birth_time(path);
      ASSERT_TRUE(born.has_value());
      // The first file is always accepted; one born in the same clock tick as the last is removed
      // and remade after 2 ms until its time moves on.
      if (!last_ || later(*born, *last_)) {
        last_ = born;
        return;
      }
      fs::remove(path);
      std::this_thread::sleep_for(2ms);
    }
  }

 private:
  std::optional<statx_timestamp> last_;
};

class LogPrune : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(tmp_.path() / "probe") << "x";
    if (!birth_time(tmp_.path() / "probe")) GTEST_SKIP() << "this file system records no birth times";
    fs::remove(tmp_.path() / "probe");
  }

  // `count` log files, the oldest-born carrying the latest date in its name, so that only birth
  // order can pick the right ones. Returns their names from oldest to newest.
  std::vector<std::string> make_log_files(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      // Each file is dated one day before the previous, so the first and oldest-born file carries
      // the latest date.
      const auto name = log_file_name(sys_days{2030y / 1 / 1} - days(i));
      order_.create(dir() / name);
      names.push_back(name);
    }
    return names;
  }

  const fs::path& dir() const { return tmp_.path(); }

  TempDir tmp_;
  BirthOrder order_;
};

TEST_F(LogPrune, TwentyFilesLoseTheSevenOldestByBirth) {
  // Things that are not log files, older than every log file.
  fs::create_directory(dir() / "vl-zaderivezu.folder.log");
  std::ofstream(dir() / "other.log") << "x";
  std::ofstream(dir() / "vl-zaderivezu.2020-01-01.txt") << "x";
  std::ofstream(dir() / "vl-zaderivezu.\xff.log") << "x";
  // The pause gives the non-log entries birth times before every log file, so any of them counted
  // by prune would be the first removed.
  std::this_thread::sleep_for(20ms);
  const auto names = make_log_files(20);
  // A symlink to the oldest log file, which the expected set shows prune leaves in place.
  fs::create_symlink(names.front(), dir() / "vl-zaderivezu.link.log");

  prune_log_files(dir());

  auto expected = std::set<std::string>(names.begin() + 7, names.end());
  expected.insert({"vl-zaderivezu.folder.log", "other.log", "vl-zaderivezu.2020-01-01.txt", "vl-zaderivezu.\xff.log",
                   "vl-zaderivezu.link.log"});
  EXPECT_EQ(names_in(dir()), expected);
}

TEST_F(LogPrune, KeepsRoomForTheFileAboutToBeOpened) {
  // 13 files lose none, 14 lose one, 15 lose two: prune leaves at most 13 log files.
  for (const auto& [count, deleted] : std::vector<std::pair<int, int>>{{13, 0}, {14, 1}, {15, 2}}) {
    for (const auto& entry : fs::directory_iterator(dir())) fs::remove(entry.path());
    const auto names = make_log_files(count);
    prune_log_files(dir());
    EXPECT_EQ(names_in(dir()), std::set<std::string>(names.begin() + deleted, names.end())) << count << " files";
  }
}

TEST(LogPruneErrors, UnreadableDirectoryIsReportedAndNothingHappens) {
  const TempDir tmp;
  testing::internal::CaptureStderr();
  // The only effect checked for a missing directory is one stderr line with the strerror text.
  prune_log_files(tmp.path() / "missing");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error reading the log directory/files: No such file or directory\n");
}

}  // namespace
}  // namespace vlz::log
