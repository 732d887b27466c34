// init_logging installs process-wide state once, so every case runs in a child process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "log/log.hpp"
#include "temp_dir.hpp"

namespace vlz::log {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits on newlines; getline drops the terminator, so text ending in "\n" gives no empty last
// line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the program's start-up does with logging, plus a few events of other targets and levels.
int start_like_the_program() {
  // On failure the message goes to stderr, and 101 becomes the exit status that the log-folder
  // clash test looks for.
  auto logging = init_logging();
  if (!logging) {
    std::fprintf(stderr, "%s\n", logging.error().c_str());
    return 101;
  }
  VLZ_INFO("vl_zaderivezu", "Starting VL Zaderivezu", {"version", "1.0.0"}, {"log_dir", logging->log_dir.string()});
  VLZ_DEBUG("vl_zaderivezu::state", "AppState initialized", {"event_channel_capacity", 256});
  VLZ_TRACE("vl_zaderivezu::network::device_poller", "MONITORING packet");
  VLZ_INFO("beast", "server event");
  VLZ_DEBUG("avahi", "daemon detail");
  VLZ_WARN("other", "Interface '\x1b[31meth0' not found");
  // A second init must fail because the process-wide state is already installed; the first test
  // checks its message.
  auto second = init_logging();
  std::fprintf(stderr, "%s\n", second ? "second init succeeded" : second.error().c_str());
  // The child ends with _exit, which skips destructors, so the guard is reset here for queued
  // lines to reach the file.
  logging->guard.reset();  // write everything queued
  return 0;
}

struct ChildRun {
  // Stays -1 when the child did not exit normally, for example when it was killed by a signal.
  int exit_status = -1;
  std::string out;
  std::string err;
  fs::path log_dir;
  std::string log_text;  // today's file, or empty when there is none
};

// Runs start_like_the_program in a child whose environment is `set` (values) and `unset` (names),
// with XDG_DATA_HOME pointing into `tmp` unless the case says otherwise.
ChildRun run_child(const TempDir& tmp, const std::map<std::string, std::string>& set,
                   const std::vector<std::string>& unset = {}) {
  const auto out_path = tmp.path() / "stdout";
  const auto err_path = tmp.path() / "stderr";
  // Flushing stdio before fork stops buffered parent output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  // In the child, stdout and stderr go to files so the parent can read what the program printed.
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    // XDG_DATA_HOME is pointed into the temp directory, and the filter and NO_COLOR variables are
    // cleared, so the runner's environment cannot leak in. The case's own set and unset lists are
    // applied afterwards, so they override these.
    setenv("XDG_DATA_HOME", (tmp.path() / "data").c_str(), 1);
    unsetenv("VL_ZADERIVEZU_LOG");
    unsetenv("NO_COLOR");
    for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : unset) unsetenv(name.c_str());
    const int status = start_like_the_program();
    std::fflush(nullptr);
    // _exit ends the child without running gtest's teardown or atexit handlers, so only the parent
    // reports results.
    _exit(status);
  }
  ChildRun run;
  int status = 0;
  // The parent reads the redirected files only after waitpid returns, so the child has finished
  // writing.
  waitpid(pid, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

// Returns the content of the first entry in the log directory, which these tests expect to be the
// only file; a missing directory gives empty text.
std::string todays_log(const fs::path& log_dir) {
  if (!fs::is_directory(log_dir)) return {};
  for (const auto& entry : fs::directory_iterator(log_dir)) return read_file(entry.path());
  return {};
}

std::vector<std::string> messages_in(const std::string& log_text) {
  std::vector<std::string> messages;
  // Each line is a JSON object with the message under fields.message; parse throws on a malformed
  // line, which fails the test.
  for (const auto& line : lines_of(log_text)) messages.push_back(nlohmann::json::parse(line)["fields"]["message"]);
  return messages;
}

// Under the default filter, four of the six events pass: the trace event and the debug event for
// avahi are dropped.
TEST(LogInit, DefaultFilterStartEventAndPlainConsole) {
  const TempDir tmp;
  const auto run = run_child(tmp, {{"NO_COLOR", "1"}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const auto log_dir = tmp.path() / "data" / "vl-zaderivezu" / "logs";
  const auto log_text = todays_log(log_dir);
  const auto lines = lines_of(log_text);
  ASSERT_FALSE(lines.empty());

  const auto start = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(start["level"], "INFO");
  EXPECT_EQ(start["target"], "vl_zaderivezu");
  // The events come from the child's main thread, which is numbered 1.
  EXPECT_EQ(start["threadId"], "ThreadId(1)");
  EXPECT_EQ(start["fields"]["log_dir"], log_dir.string());
  EXPECT_NE(lines[0].find(R"("fields":{"message":"Starting VL Zaderivezu","version":"1.0.0","log_dir":)"),
            std::string::npos);
  EXPECT_NE(lines[0].find(R"(,"filename":"tests/unit/log/init_logging_test.cpp","line_number":)"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[0].find("span"), std::string::npos);

  EXPECT_EQ(messages_in(log_text), (std::vector<std::string>{"Starting VL Zaderivezu", "AppState initialized",
                                                             "server event", "Interface '\x1b[31meth0' not found"}));
  // JSON escapes the raw escape byte, so the file never contains it.
  EXPECT_EQ(log_text.find("\x1b"), std::string::npos);  // JSON escapes it

  const auto console = lines_of(run.out);
  ASSERT_EQ(console.size(), 4U) << run.out;
  EXPECT_NE(console[0].find(" INFO vl_zaderivezu: tests/unit/log/init_logging_test.cpp:"), std::string::npos);
  EXPECT_NE(console[0].find("Starting VL Zaderivezu version=1.0.0 log_dir=" + log_dir.string()), std::string::npos);
  // NO_COLOR=1 turns console colours off, so no escape byte appears at all.
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_NE(console[3].find("Interface '\\u{1b}[31meth0' not found"), std::string::npos);

  // This message comes from the second init_logging call.
  EXPECT_NE(run.err.find("failed to set global default subscriber: "), std::string::npos) << run.err;
}

// An empty NO_COLOR does not disable colours on the console, while the file stays free of escapes
// either way.
TEST(LogInit, EmptyNoColorKeepsColoursOnTheConsoleOnly) {
  const TempDir tmp;
  const auto run = run_child(tmp, {{"NO_COLOR", ""}});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("\x1b[32m INFO\x1b[0m"), std::string::npos);
  const auto log_text = todays_log(tmp.path() / "data" / "vl-zaderivezu" / "logs");
  ASSERT_FALSE(log_text.empty());
  EXPECT_EQ(log_text.find('\x1b'), std::string::npos);
}

TEST(LogInit, FilterVariableChoosesWhatPasses) {
  struct Case {
    std::optional<std::string> variable;
    std::vector<std::string> messages;
  };
  const std::vector<std::string> defaults = {"Starting VL Zaderivezu", "AppState initialized", "server event",
                                             "Interface '\x1b[31meth0' not found"};
  // An empty variable lets nothing pass, and one invalid piece falls back to the default list. For
  // the duplicates case the later debug wins, and other targets have no directive, so only the two
  // vl_zaderivezu events pass.
  const std::vector<Case> cases = {
      {"", {}},
      {"warn,vl_zaderivezu=trace",
       {"Starting VL Zaderivezu", "AppState initialized", "MONITORING packet", "Interface '\x1b[31meth0' not found"}},
      {"debug",
       {"Starting VL Zaderivezu", "AppState initialized", "server event", "daemon detail",
        "Interface '\x1b[31meth0' not found"}},
      {"debug,vl_zaderivezu=loud", defaults},
      {"vl_zaderivezu=info,vl_zaderivezu=debug", {"Starting VL Zaderivezu", "AppState initialized"}},
  };
  for (const auto& c : cases) {
    const TempDir tmp;
    std::map<std::string, std::string> env = {{"NO_COLOR", "1"}};
    if (c.variable) env["VL_ZADERIVEZU_LOG"] = *c.variable;
    const auto run = run_child(tmp, env);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const auto log_dir = tmp.path() / "data" / "vl-zaderivezu" / "logs";
    ASSERT_TRUE(fs::is_directory(log_dir));
    EXPECT_EQ(messages_in(todays_log(log_dir)), c.messages) << *c.variable;
    // The console must show one line for each message written to the file.
    EXPECT_EQ(lines_of(run.out).size(), c.messages.size()) << *c.variable;
  }
}

// With XDG_DATA_HOME unset, the location comes from HOME plus .local/share.
TEST(LogInit, HomeDecidesWithoutXdgDataHome) {
  const TempDir tmp;
  const auto run = run_child(tmp, {{"HOME", (tmp.path() / "home").string()}, {"NO_COLOR", "1"}}, {"XDG_DATA_HOME"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_FALSE(todays_log(tmp.path() / "home" / ".local" / "share" / "vl-zaderivezu" / "logs").empty());
}

// A regular file at the logs path makes directory creation fail. Start-up must then exit with 101,
// print nothing on stdout and leave the file's content untouched.
TEST(LogInit, RegularFileWhereTheLogFolderShouldBeEndsStartUp) {
  const TempDir tmp;
  fs::create_directories(tmp.path() / "data" / "vl-zaderivezu");
  std::ofstream(tmp.path() / "data" / "vl-zaderivezu" / "logs") << "in the way";
  const auto run = run_child(tmp, {{"NO_COLOR", "1"}});
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_NE(run.err.find("failed to initialise log file appender: failed to create log directory: "), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(tmp.path() / "data" / "vl-zaderivezu" / "logs"), "in the way");
}

}  // namespace
}  // namespace vlz::log
