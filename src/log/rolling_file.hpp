#pragma once
// The current day's log file, switched to the next day's on the first write after UTC midnight.
// Owned by the log writer thread (or a test): not thread-safe.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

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

  // Appends one whole line, after switching files when the next UTC day has begun. A failed write
  // loses the line silently; a new day's file that cannot be opened is reported on standard error
  // and the line goes to the previous file. Past the day's limit lines are dropped: the first one
  // dropped answers LimitReached, and the caller may then write its notice past the limit.
  Outcome write(std::string_view line);
  Outcome write_past_limit(std::string_view line);

  std::uint64_t max_file_bytes() const { return max_file_bytes_; }

 private:
  RollingFile(std::filesystem::path dir, Clock clock, std::uint64_t max_file_bytes, FileIo& io, UniqueFd fd,
              json::SysTime now);
  void rotate(json::SysTime now);

  std::filesystem::path dir_;
  Clock clock_;
  std::uint64_t max_file_bytes_;
  FileIo* io_;
  LineFile file_;
  json::SysTime next_rotation_;
};

}  // namespace vlz::log
