#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace vlz::util {
namespace {

constexpr std::string_view kTempSuffix = ".tmp";

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return std::make_error_code(std::errc::io_error);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// ".<name>." : what every temporary file of `path` begins with; a decimal number and ".tmp" follow.
std::string temp_prefix(const std::filesystem::path& path) {
  // Appended piece by piece: `"." + std::string&&` makes g++ 12 at -O2 warn (-Wrestrict) about a
  // copy that cannot overlap.
  std::string prefix(1, '.');
  prefix += path.filename().string();
  prefix += '.';
  return prefix;
}

bool is_temp_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || !name.ends_with(kTempSuffix)) return false;
  const std::string_view number = name.substr(prefix.size(), name.size() - prefix.size() - kTempSuffix.size());
  if (number.empty()) return false;
  for (const char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Creates the temporary file under a name of its own and takes its lock. A cleaner may have
// opened the file by its name between its creation and the lock, locked it first and deleted it:
// the descriptor then holds a file without a name, and another one is made. Where the file system
// has no locks, a cleaner cannot lock the file either and never deletes it.
int create_locked_temp(const std::filesystem::path& path, std::filesystem::path& temp) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (;;) {
    temp = path.parent_path() / (temp_prefix(path) + std::to_string(random()) + std::string(kTempSuffix));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A name in use already, such as one left by a process forked with the same random state.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fd;
    struct stat status {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &status) == 0 && status.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    return fd;
  }
}

// The new name lives in the directory: until the directory itself is synced, a power cut may bring
// the old file back however long ago the rename was made. A file system that cannot sync a
// directory (EINVAL) has nothing more to give.
std::error_code sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  std::error_code error;
  if (::fsync(fd) != 0 && errno != EINVAL) error = last_error();
  ::close(fd);
  return error;
}

}  // namespace

std::error_code replace_file_atomically(const std::filesystem::path& path, std::string_view text,
                                        const std::function<void()>& before_rename) {
  std::filesystem::path temp;
  const int fd = create_locked_temp(path, temp);
  if (fd < 0) return last_error();
  std::error_code error = write_all(fd, text);
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (!error && before_rename) before_rename();
  // The lock is held until the file has its final name: closing the descriptor releases it.
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = last_error();
  if (error) ::unlink(temp.c_str());
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error) error = sync_directory(path.parent_path());
  return error;
}

void remove_abandoned_replacements(const std::filesystem::path& path) {
  const std::string prefix = temp_prefix(path);
  std::error_code error;
  for (std::filesystem::directory_iterator it(path.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    if (!is_temp_name(it->path().filename().string(), prefix)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // A writer at work holds the lock; one that died released it with its descriptors.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(it->path().c_str());
    ::close(fd);
  }
}

}  // namespace vlz::util
