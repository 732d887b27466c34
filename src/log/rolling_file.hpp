#pragma once
// The log files of the days, one per UTC day: each line goes to the file of the day its own time
// stamp names, so a step of the wall clock back over midnight writes into the earlier day's file
// again. Owned by the log writer thread (or a test): not thread-safe.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

#include "log/line_file.hpp"
#include "log/log_files.hpp"
#include "util/json_writer.hpp"
#include "util/result.hpp"

namespace vlz::log {

// What one day's file may grow to; 14 files of it at most stay on the disk.
inline constexpr std::uint64_t kMaxFileBytes = 50 * 1024 * 1024;

json::SysTime utc_now();

class RollingFile {
 public:
  using Clock = std::function<json::SysTime()>;
  using Outcome = LineFile::Outcome;

  // Prunes old files and opens today's. The error is "failed to create log directory: <reason>"
  // or "failed to create initial log file: <reason>".
  static Result<RollingFile> open(std::filesystem::path dir, Clock clock = utc_now,
                                  std::uint64_t max_file_bytes = kMaxFileBytes, FileIo& io = system_file_io());

  // Appends one whole line to the file of the UTC day of `time`, the time the line carries; the
  // file is switched when that day is another than the current file's (old files are pruned
  // before a new one is made). A failed write loses the line (last_error says why); a day's file
  // that cannot be opened is reported on standard error once and its lines go to the current
  // file. Past the day's limit lines are dropped: the first one dropped answers LimitReached,
  // and the caller may then write its notice past the limit.
  Outcome write(std::string_view line, json::SysTime time);
  Outcome write_past_limit(std::string_view line);

  std::uint64_t max_file_bytes() const { return max_file_bytes_; }
  // The current file, and why its last lost line could not be written.
  std::filesystem::path path() const;
  std::error_code last_error() const { return file_.last_error(); }
  // True when the file system has at least `bytes` free for the file, or cannot tell.
  bool has_room(std::uint64_t bytes) const { return file_.has_room(bytes); }

 private:
  RollingFile(std::filesystem::path dir, std::uint64_t max_file_bytes, FileIo& io, UniqueFd fd,
              std::chrono::sys_days day);
  void switch_to(std::chrono::sys_days day);

  std::filesystem::path dir_;
  std::uint64_t max_file_bytes_;
  FileIo* io_;
  LineFile file_;
  std::chrono::sys_days day_;
  // A day whose file could not be opened: not tried again for each of its lines.
  std::optional<std::chrono::sys_days> unopenable_day_;
};

}  // namespace vlz::log
