#include "log/line_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace vlz::log {
namespace {

using Outcome = LineFile::Outcome;

// A disk that takes `room` more bytes and then refuses with ENOSPC, so that the write that
// reaches it is short; the file can be cut unless `truncate_fails`.
struct FullDisk final : FileIo {
  std::string content;
  std::size_t room = 0;
  bool truncate_fails = false;
  int interruptions = 0;  // writes that fail with EINTR before any byte goes

  long write(int, std::string_view bytes) override {
    if (interruptions > 0) {
      --interruptions;
      errno = EINTR;
      return -1;
    }
    const auto n = std::min(room, bytes.size());
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    content.append(bytes.substr(0, n));
    room -= n;
    return static_cast<long>(n);
  }
  std::optional<std::uint64_t> size(int) override { return content.size(); }
  std::optional<std::uint64_t> free_bytes(int) override { return room; }
  bool truncate(int, std::uint64_t size) override {
    if (truncate_fails) return false;
    room += content.size() - size;
    content.resize(size);
    return true;
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "the file must end with a whole line";
  return lines;
}

const std::string kFirst = "{\"n\":1,\"text\":\"first\"}\n";
const std::string kSecond = "{\"n\":2,\"text\":\"second, longer than the room left\"}\n";
const std::string kThird = "{\"n\":3}\n";

TEST(LogLineFile, AfterAFullDiskTheNextLineStartsOnALineOfItsOwn) {
  struct Case {
    const char* what;
    std::size_t room_for_second;  // bytes of the second line the disk still takes
    bool truncate_fails;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"nothing of the line went: the file is as it was", 0, false, {"{\"n\":1,\"text\":\"first\"}", "{\"n\":3}"}},
      {"a part went and is cut off again", 20, false, {"{\"n\":1,\"text\":\"first\"}", "{\"n\":3}"}},
      {"a part went and the file cannot be cut: the part stays a line of its own",
       20,
       true,
       {"{\"n\":1,\"text\":\"first\"}", kSecond.substr(0, 20), "{\"n\":3}"}},
  };
  for (const auto& c : cases) {
    FullDisk disk;
    disk.room = kFirst.size() + c.room_for_second;
    disk.truncate_fails = c.truncate_fails;
    LineFile file(UniqueFd(), 1 << 20, disk);
    EXPECT_EQ(file.write(kFirst), Outcome::Written) << c.what;
    EXPECT_EQ(file.write(kSecond), Outcome::Lost) << c.what;
    disk.room = 1000;  // space again
    EXPECT_EQ(file.write(kThird), Outcome::Written) << c.what;
    EXPECT_EQ(lines_of(disk.content), c.lines) << c.what;
  }
}

TEST(LogLineFile, ALineCutOffAfterAnEarlierPartLineStillGetsItsOwnLine) {
  FullDisk disk;
  disk.room = 10;
  disk.truncate_fails = true;
  LineFile file(UniqueFd(), 1 << 20, disk);
  EXPECT_EQ(file.write(kFirst), Outcome::Lost);  // 10 bytes stay
  disk.truncate_fails = false;
  disk.room = 5;
  EXPECT_EQ(file.write(kSecond), Outcome::Lost);  // "\n" and 4 bytes, cut off again
  disk.room = 1000;
  EXPECT_EQ(file.write(kThird), Outcome::Written);
  EXPECT_EQ(disk.content, kFirst.substr(0, 10) + "\n" + kThird);
}

TEST(LogLineFile, InterruptedWritesAreRetried) {
  FullDisk disk;
  disk.room = 1000;
  disk.interruptions = 2;
  LineFile file(UniqueFd(), 1 << 20, disk);
  EXPECT_EQ(file.write(kFirst), Outcome::Written);
  EXPECT_EQ(disk.content, kFirst);
}

TEST(LogLineFile, PastItsLimitAFileDropsLinesAndTakesOneNotice) {
  FullDisk disk;
  disk.content = std::string(30, 'x') + "\n";  // an earlier run of the same day
  disk.room = 1000;
  const std::uint64_t limit = disk.content.size() + kFirst.size() + kThird.size();
  LineFile file(UniqueFd(), limit, disk);
  EXPECT_EQ(file.write(kFirst), Outcome::Written);
  EXPECT_EQ(file.write(kThird), Outcome::Written);  // exactly at the limit
  EXPECT_EQ(file.write(kThird), Outcome::LimitReached);
  EXPECT_EQ(file.write_past_limit("{\"notice\":true}\n"), Outcome::Written);
  EXPECT_EQ(file.write(kThird), Outcome::OverLimit);
  EXPECT_EQ(disk.content, std::string(30, 'x') + "\n" + kFirst + kThird + "{\"notice\":true}\n");

  // Once reached, the limit holds even for a line that would fit under it.
  FullDisk roomy;
  roomy.room = 1000;
  LineFile other(UniqueFd(), kFirst.size() + kThird.size(), roomy);
  EXPECT_EQ(other.write(kSecond), Outcome::LimitReached);
  EXPECT_EQ(other.write(kThird), Outcome::OverLimit);
  EXPECT_EQ(roomy.content, "");
}

// The kernel's own short write: a file size limit lets a write go only up to the limit, and the
// next one fails with EFBIG. In a child process, so that the limit binds nothing else.
TEST(LogLineFile, ARealShortWriteIsCutOffAgain) {
  const testing_support::TempDir tmp;
  const auto path = tmp.path() / "limited.log";
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 60;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(2);
        LineFile file(UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)), 1 << 20);
        const bool as_expected = file.write(kFirst) == Outcome::Written && file.write(kSecond) == Outcome::Lost &&
                                 file.write(kThird) == Outcome::Written;
        std::_Exit(as_expected ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  std::ifstream in(path, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(content, kFirst + kThird);
}

}  // namespace
}  // namespace vlz::log
