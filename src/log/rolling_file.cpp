/*
 * Writes lines into one file per UTC day, choosing the file from each line's own time stamp. A
 * change of day prunes old files and opens the next one, keeping the current file if that fails.
 * The LineFile does the writing, the byte limit and the error keeping; this class only decides
 * which file a line goes to.
 */
#include "log/rolling_file.hpp"

#include <cstdio>
#include <utility>

namespace vlz::log {

json::SysTime utc_now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

Result<RollingFile> RollingFile::open(std::filesystem::path dir, Clock clock, std::uint64_t max_file_bytes,
                                      FileIo& io) {
  // One clock reading both names the first file and sets day_.
  const auto now = clock();
  prune_log_files(dir);
  auto fd = open_log_file(dir, log_file_name(now));
  if (!fd) {
    const auto& e = fd.error();
    const auto* what = e.stage == OpenError::Stage::CreateDirectory ? "failed to create log directory: "
                                                                    : "failed to create initial log file: ";
    return fail(what + e.reason);
  }
  return RollingFile(std::move(dir), max_file_bytes, io, std::move(fd).value(),
                     std::chrono::floor<std::chrono::days>(now));
}

RollingFile::RollingFile(std::filesystem::path dir, std::uint64_t max_file_bytes, FileIo& io, UniqueFd fd,
                         std::chrono::sys_days day)
    : dir_(std::move(dir)), max_file_bytes_(max_file_bytes), io_(&io), file_(std::move(fd), max_file_bytes, io),
      day_(day) {}

std::filesystem::path RollingFile::path() const { return dir_ / log_file_name(day_); }

void RollingFile::switch_to(std::chrono::sys_days day) {
  const auto name = log_file_name(day);
  // Going back to a day whose file exists adds no file, so nothing needs to make room for it.
  std::error_code ignored;
  // Pruning happens only when a new file is about to be created.
  if (!std::filesystem::exists(dir_ / name, ignored)) prune_log_files(dir_);
  auto fd = open_log_file(dir_, name);
  if (!fd) {
    // file_ and day_ are left alone, so lines of this day keep going to the previous file.
    unopenable_day_ = day;
    std::fprintf(stderr, "Couldn't create writer for logs: %s\n", fd.error().reason.c_str());
    return;
  }
  unopenable_day_.reset();
  file_ = LineFile(std::move(fd).value(), max_file_bytes_, *io_);
  day_ = day;
}

RollingFile::Outcome RollingFile::write(std::string_view line, json::SysTime time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  // Example: with day_ Monday, a line stamped Tuesday switches files. If Tuesday's file cannot be
  // opened, later Tuesday lines skip the attempt, but a Wednesday line tries again.
  if (day != day_ && day != unopenable_day_) switch_to(day);
  return file_.write(line);
}

RollingFile::Outcome RollingFile::write_past_limit(std::string_view line) { return file_.write_past_limit(line); }

}  // namespace vlz::log
