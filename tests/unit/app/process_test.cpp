// Process preparation and the two ways out, each in a child process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/process_exit.hpp"
#include "app/process_setup.hpp"

namespace vlz::app {
namespace {

struct ChildResult {
  bool exited = false;
  int status = -1;  // exit status, or the signal when it did not exit
  std::string out;
  std::string err;
};

std::string drain(int fd) {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// Runs `child` in a forked process with its standard output and error on pipes; `child` ends the
// process itself (it never returns into the test runner).
ChildResult run_child(const std::function<void()>& child) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    child();
    _exit(99);  // the child should not get here
  }
  close(out[1]);
  close(err[1]);
  ChildResult result;
  result.out = drain(out[0]);
  result.err = drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

bool is_dev_null(int fd) {
  struct stat seen {};
  struct stat null {};
  return fstat(fd, &seen) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(seen.st_mode) && seen.st_rdev == null.st_rdev;
}

TEST(PrepareProcess, ClosedStandardDescriptorsBecomeDevNullAndOpenOnesStay) {
  // Each case closes some of 0, 1, 2; the others stay what they were (a pipe here).
  const std::vector<std::vector<int>> cases{{0}, {1}, {2}, {0, 2}, {1, 2}, {0, 1, 2}};
  for (const auto& closed : cases) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      const int keep = fcntl(report[1], F_DUPFD, 10);  // out of the way of 0..2
      struct stat pipe_stat {};
      fstat(keep, &pipe_stat);
      for (int fd = 0; fd <= 2; ++fd) dup2(keep, fd);
      for (int fd : closed) close(fd);
      prepare_process();
      char verdict = 'y';
      for (int fd = 0; fd <= 2; ++fd) {
        const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        struct stat now {};
        const bool same_pipe = fstat(fd, &now) == 0 && now.st_ino == pipe_stat.st_ino;
        if (was_closed ? !is_dev_null(fd) : !same_pipe) verdict = static_cast<char>('0' + fd);
      }
      (void)!write(keep, &verdict, 1);
      _exit(0);
    }
    close(report[1]);
    const std::string verdict = drain(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(verdict, "y") << "closed " << closed.size() << " descriptors, first " << closed[0];
  }
}

TEST(PrepareProcess, WritingToAClosedPipeIsAnErrorNotTheEndOfTheProcess) {
  const auto result = run_child([] {
    prepare_process();
    int p[2];
    if (pipe(p) != 0) _exit(2);
    close(p[0]);
    const bool epipe = write(p[1], "x", 1) == -1 && errno == EPIPE;
    _exit(epipe ? 0 : 3);
  });
  EXPECT_TRUE(result.exited) << "ended by signal " << result.status;
  EXPECT_EQ(result.status, 0);
}

TEST(PrepareProcess, TheSoftDescriptorLimitRisesToTheHardOne) {
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  ASSERT_GE(own.rlim_max, 64u) << "too few descriptors to lower the limits";
  // {soft, hard} before; after, the soft limit must equal the hard one, which stays.
  const std::vector<rlimit> cases{{32, own.rlim_max}, {32, 64}, {64, 64}};
  for (const rlimit& before : cases) {
    const auto result = run_child([before] {
      if (setrlimit(RLIMIT_NOFILE, &before) != 0) _exit(2);
      prepare_process();
      rlimit after{};
      if (getrlimit(RLIMIT_NOFILE, &after) != 0) _exit(3);
      _exit(after.rlim_cur == before.rlim_max && after.rlim_max == before.rlim_max ? 0 : 4);
    });
    EXPECT_TRUE(result.exited) << "ended by signal " << result.status;
    EXPECT_EQ(result.status, 0) << "soft " << before.rlim_cur << ", hard " << before.rlim_max;
  }
}

// Writes a line to standard error when released, so the test sees when that happened.
class MarkingGuard final : public log::LogGuard {
 public:
  ~MarkingGuard() override { std::fputs("guard released\n", stderr); }
};

TEST(ProcessExit, StartupFailureWritesTheMessageReleasesTheGuardAndExits101) {
  const auto result = run_child([] {
    std::atexit([] { std::fputs("exit handler ran\n", stderr); });
    std::fputs("queued console text", stdout);  // no line feed: still buffered
    exit_after_startup_failure("error while running VL Zaderivezu: cannot open display",
                               std::make_unique<MarkingGuard>());
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err, "error while running VL Zaderivezu: cannot open display\nguard released\n");
  EXPECT_EQ(result.out, "queued console text");
}

TEST(ProcessExit, StartupFailureBeforeLoggingHasNoGuardToRelease) {
  const auto result = run_child(
      [] { exit_after_startup_failure("failed to initialise log file appender: denied", nullptr); });
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.err, "failed to initialise log file appender: denied\n");
}

TEST(ProcessExit, TheLoopsExitCodeEndsTheProcessAtOnceWithBuffersFlushed) {
  const auto result = run_child([] {
    std::atexit([] { std::fputs("exit handler ran\n", stderr); });
    std::fputs("last console line", stdout);
    exit_process(7);
  });
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 7);
  EXPECT_EQ(result.out, "last console line");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace vlz::app
