#include "log/rolling_file.hpp"

#include <chrono>
#include <cstdio>
#include <utility>

namespace vlz::log {
namespace {

json::SysTime start_of_next_utc_day(json::SysTime now) {
  return std::chrono::floor<std::chrono::days>(now) + std::chrono::days(1);
}

}  // namespace

json::SysTime utc_now() {
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

Result<RollingFile> RollingFile::open(std::filesystem::path dir, Clock clock, std::uint64_t max_file_bytes,
                                      FileIo& io) {
  const auto now = clock();
  prune_log_files(dir);
  auto fd = open_log_file(dir, log_file_name(now));
  if (!fd) {
    const auto& e = fd.error();
    const auto* what = e.stage == OpenError::Stage::CreateDirectory ? "failed to create log directory: "
                                                                    : "failed to create initial log file: ";
    return fail(what + e.reason);
  }
  return RollingFile(std::move(dir), std::move(clock), max_file_bytes, io, std::move(fd).value(), now);
}

RollingFile::RollingFile(std::filesystem::path dir, Clock clock, std::uint64_t max_file_bytes, FileIo& io, UniqueFd fd,
                         json::SysTime now)
    : dir_(std::move(dir)),
      clock_(std::move(clock)),
      max_file_bytes_(max_file_bytes),
      io_(&io),
      file_(std::move(fd), max_file_bytes, io),
      next_rotation_(start_of_next_utc_day(now)) {}

void RollingFile::rotate(json::SysTime now) {
  next_rotation_ = start_of_next_utc_day(now);
  prune_log_files(dir_);
  auto fd = open_log_file(dir_, log_file_name(now));
  if (!fd) {
    std::fprintf(stderr, "Couldn't create writer for logs: %s\n", fd.error().reason.c_str());
    return;
  }
  file_ = LineFile(std::move(fd).value(), max_file_bytes_, *io_);
}

RollingFile::Outcome RollingFile::write(std::string_view line) {
  if (const auto now = clock_(); now >= next_rotation_) rotate(now);
  return file_.write(line);
}

RollingFile::Outcome RollingFile::write_past_limit(std::string_view line) { return file_.write_past_limit(line); }

}  // namespace vlz::log
