/*
 * Names the daily log file from its UTC date and opens it for appending. The directory is created
 * only when the first open fails. Pruning lists the directory through statx and sorts by birth
 * time. A file whose birth time the file system does not report never becomes a candidate, so it
 * is never deleted. UniqueFd closes each descriptor it owns when it is replaced or destroyed.
 */
#include "log/log_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "log/text_escape.hpp"

namespace vlz::log {
namespace {

std::string os_error(int error) { return std::system_category().message(error); }

struct Candidate {
  std::string name;
  statx_timestamp born;
};

// Compares seconds, then nanoseconds. Equal birth times fall back to the name, so the order does
// not depend on readdir's order.
bool born_before(const Candidate& a, const Candidate& b) {
  if (a.born.tv_sec != b.born.tv_sec) return a.born.tv_sec < b.born.tv_sec;
  if (a.born.tv_nsec != b.born.tv_nsec) return a.born.tv_nsec < b.born.tv_nsec;
  return a.name < b.name;
}

bool is_log_file_name(std::string_view name) {
  // Names that are not valid UTF-8 are never pruned, even with the right prefix and suffix.
  return name.starts_with(kLogFilePrefix) && name.ends_with(kLogFileSuffix) && is_valid_utf8(name);
}

// Regular files with a birth time; symbolic links are not followed.
std::vector<Candidate> candidates(DIR* dir) {
  std::vector<Candidate> found;
  const int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!is_log_file_name(name)) continue;
    struct statx st {};
    // An entry that statx cannot examine is skipped instead of ending the scan.
    if (statx(dir_fd, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME, &st) != 0) continue;
    if ((st.stx_mask & STATX_TYPE) == 0 || !S_ISREG(st.stx_mode)) continue;
    // A file system without birth times leaves STATX_BTIME out of stx_mask.
    if ((st.stx_mask & STATX_BTIME) == 0) continue;
    found.push_back(Candidate{.name = std::string(name), .born = st.stx_btime});
  }
  return found;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this check, a self-move would close the descriptor it keeps.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::string log_file_name(json::SysTime time) {
  // Flooring to days gives the UTC date, so 23:59 UTC on 2026-03-07 still names that day's file.
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(time)};
  return fmt::format("{}.{:04}-{:02}-{:02}.{}", kLogFilePrefix, static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), kLogFileSuffix);
}

Result<UniqueFd, OpenError> open_log_file(const std::filesystem::path& dir, const std::string& name) {
  const auto path = dir / name;
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
  if (const int fd = ::open(path.c_str(), kFlags, 0666); fd >= 0) return UniqueFd(fd);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // This turns a path that exists but is not a directory into not_a_directory.
  if (!ec && !std::filesystem::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return fail(OpenError{.stage = OpenError::Stage::CreateDirectory, .reason = ec.message()});
  const int fd = ::open(path.c_str(), kFlags, 0666);
  if (fd < 0) return fail(OpenError{.stage = OpenError::Stage::OpenFile, .reason = os_error(errno)});
  return UniqueFd(fd);
}

void prune_log_files(const std::filesystem::path& dir, std::size_t max_files) {
  DIR* const handle = opendir(dir.c_str());
  if (handle == nullptr) {
    std::fprintf(stderr, "Error reading the log directory/files: %s\n", os_error(errno).c_str());
    return;
  }
  auto files = candidates(handle);
  const int dir_fd = dirfd(handle);
  // With max_files 14 and 14 files, excess is 14 - 13 = 1. The oldest file goes and 13 remain,
  // leaving room for one more.
  if (files.size() >= max_files) {
    std::sort(files.begin(), files.end(), born_before);
    const std::size_t excess = files.size() - (max_files - 1);
    for (std::size_t i = 0; i < excess; ++i) {
      // A failed unlink is reported, and the loop goes on with the next file.
      if (unlinkat(dir_fd, files[i].name.c_str(), 0) != 0) {
        std::fprintf(stderr, "Failed to remove old log file %s: %s\n", (dir / files[i].name).c_str(),
                     os_error(errno).c_str());
      }
    }
  }
  // Closing the stream also closes dir_fd, so it is not used past this point.
  closedir(handle);
}

}  // namespace vlz::log
