#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

namespace vlz::util {
namespace {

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

}  // namespace

std::error_code replace_file_atomically(const std::filesystem::path& path, std::string_view text,
                                        const std::function<void()>& before_rename) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = ".";
  name += path.filename().string();
  name += '.';
  name += std::to_string(random());
  name += ".tmp";
  const auto temp = path.parent_path() / name;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code error = write_all(fd, text);
  if (!error && ::fsync(fd) != 0) error = last_error();
  if (::close(fd) != 0 && !error) error = last_error();
  if (!error && before_rename) before_rename();
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = last_error();
  if (error) ::unlink(temp.c_str());
  return error;
}

}  // namespace vlz::util
