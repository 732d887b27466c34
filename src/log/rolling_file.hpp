#pragma once
// The current day's log file, switched to the next day's on the first write after UTC midnight.
// Owned by the log writer thread (or a test): not thread-safe.
#include <filesystem>
#include <functional>
#include <string_view>

#include "log/log_files.hpp"
#include "util/json_writer.hpp"
#include "util/result.hpp"

namespace vlz::log {

json::SysTime utc_now();

class RollingFile {
 public:
  using Clock = std::function<json::SysTime()>;

  // Prunes old files and opens today's. The error is "failed to create log directory: <reason>"
  // or "failed to create initial log file: <reason>".
  static Result<RollingFile> open(std::filesystem::path dir, Clock clock = utc_now);

  // Appends one whole line, after switching files when the next UTC day has begun. A failed write
  // loses the line silently; a new day's file that cannot be opened is reported on standard error
  // and the line goes to the previous file.
  void write(std::string_view line);

 private:
  RollingFile(std::filesystem::path dir, Clock clock, UniqueFd fd, json::SysTime now);
  void rotate(json::SysTime now);

  std::filesystem::path dir_;
  Clock clock_;
  UniqueFd fd_;
  json::SysTime next_rotation_;
};

}  // namespace vlz::log
