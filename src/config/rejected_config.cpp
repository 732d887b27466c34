#include "config/rejected_config.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "config/config_read.hpp"

namespace vlz::config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRejected = ".rejected-";
// The time of a file kept aside, as in 20261215T190326.123456Z: d stands for a digit.
constexpr std::string_view kStampShape = "ddddddddTdddddd.ddddddZ";

std::string stamp(json::SysTime now) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - seconds).count();
  const time_t t = std::chrono::system_clock::to_time_t(seconds);
  tm utc{};
  gmtime_r(&t, &utc);
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:06}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                     utc.tm_hour, utc.tm_min, utc.tm_sec, micros);
}

bool is_rejected_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  const std::string_view rest = name.substr(prefix.size());
  if (rest.size() != kStampShape.size()) return false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char shape = kStampShape[i];
    if (shape == 'd' ? rest[i] < '0' || rest[i] > '9' : rest[i] != shape) return false;
  }
  return true;
}

// Deletes all but the newest kKeptRejected files kept aside for `path`; one that cannot be
// deleted stays.
void prune_rejected(const fs::path& path) {
  const std::string prefix = path.filename().string() + std::string(kRejected);
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (is_rejected_name(name, prefix)) names.push_back(std::move(name));
  }
  if (names.size() <= kKeptRejected) return;
  std::sort(names.begin(), names.end());
  for (std::size_t i = 0; i + kKeptRejected < names.size(); ++i) fs::remove(path.parent_path() / names[i], error);
}

// Renames without ever replacing a file of the new name; where the file system lacks that
// guarantee, a name that exists already is refused beforehand.
std::error_code rename_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL) return {errno, std::generic_category()};
  std::error_code error;
  if (fs::exists(to, error)) return std::make_error_code(std::errc::file_exists);
  fs::rename(from, to, error);
  return error;
}

}  // namespace

Result<std::optional<KeptAside>, std::error_code> keep_rejected_config(const fs::path& path, json::SysTime now) {
  auto read = read_config(path);
  if (read || read.error().kind == ReadFailure::Kind::Missing) return std::optional<KeptAside>{};
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(path, error))) return std::optional<KeptAside>{};
  fs::path kept = path;
  kept += std::string(kRejected) + stamp(now);
  if (const auto moved = rename_without_replacing(path, kept)) return fail(moved);
  prune_rejected(path);
  return std::optional(KeptAside{std::move(kept), std::move(read.error().error)});
}

}  // namespace vlz::config
