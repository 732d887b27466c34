#pragma once
// The files of the log directory: their names, opening the day's file and pruning old ones.
// Functions without state; the log writer thread and init_logging call them.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

#include "util/json_writer.hpp"
#include "util/result.hpp"

namespace vlz::log {

inline constexpr std::string_view kLogFilePrefix = "vl-zaderivezu";
inline constexpr std::string_view kLogFileSuffix = "log";
inline constexpr std::size_t kMaxLogFiles = 14;

// An open file descriptor, closed on destruction. Owned by one thread at a time.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// "vl-zaderivezu.2026-03-07.log" for any time on that UTC day.
std::string log_file_name(json::SysTime time);

struct OpenError {
  enum class Stage { CreateDirectory, OpenFile } stage;
  std::string reason;  // the operating system's text
};

// Opens the file for appending (created 0666 before the umask). When that fails, creates the
// directory with its missing parents (0777 before the umask) and tries once more.
Result<UniqueFd, OpenError> open_log_file(const std::filesystem::path& dir, const std::string& name);

// Among the regular files of `dir` whose names are valid UTF-8, begin with kLogFilePrefix and end
// with kLogFileSuffix, and whose birth time the file system records: when there are `max_files` or
// more, deletes the oldest by birth time until max_files - 1 remain. Failures go to standard error.
void prune_log_files(const std::filesystem::path& dir, std::size_t max_files = kMaxLogFiles);

}  // namespace vlz::log
