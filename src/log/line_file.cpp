#include "log/line_file.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace vlz::log {
namespace {

class SystemFileIo final : public FileIo {
 public:
  long write(int fd, std::string_view bytes) override { return ::write(fd, bytes.data(), bytes.size()); }

  std::optional<std::uint64_t> size(int fd) override {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  bool truncate(int fd, std::uint64_t size) override { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

  std::optional<std::uint64_t> free_bytes(int fd) override {
    struct statvfs st {};
    if (::fstatvfs(fd, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
  }
};

}  // namespace

// Never destroyed: a writer thread given up on at exit may still be writing.
FileIo& system_file_io() {
  static auto* const io = new SystemFileIo;
  return *io;
}

LineFile::LineFile(UniqueFd fd, std::uint64_t limit, FileIo& io)
    : fd_(std::move(fd)), limit_(limit), io_(&io), size_(io.size(fd_.get()).value_or(0)) {}

LineFile::Outcome LineFile::write(std::string_view line) {
  if (limit_reached_) return Outcome::OverLimit;
  if (size_ + line.size() + (inside_line_ ? 1 : 0) > limit_) {
    limit_reached_ = true;
    return Outcome::LimitReached;
  }
  return append(line);
}

LineFile::Outcome LineFile::write_past_limit(std::string_view line) { return append(line); }

bool LineFile::has_room(std::uint64_t bytes) const {
  const auto free = io_->free_bytes(fd_.get());
  return !free || *free >= bytes;
}

LineFile::Outcome LineFile::append(std::string_view line) {
  std::string after_part_line;
  std::string_view bytes = line;
  if (inside_line_) {
    after_part_line.reserve(line.size() + 1);
    after_part_line.push_back('\n');
    after_part_line.append(line);
    bytes = after_part_line;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const long n = io_->write(fd_.get(), bytes.substr(written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) last_error_ = std::error_code(errno, std::generic_category());
    if (n == 0) last_error_ = std::make_error_code(std::errc::io_error);  // a write that makes no progress
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  if (written == bytes.size()) {
    size_ += written;
    inside_line_ = false;
    return Outcome::Written;
  }
  if (written == 0) return Outcome::Lost;
  // Part of the line is in the file. The file's own size says where it ends, in case another
  // process appended too; cutting the part off leaves the file as it was before this line.
  const auto end = io_->size(fd_.get());
  if (end && *end >= written && io_->truncate(fd_.get(), *end - written)) return Outcome::Lost;
  size_ += written;
  inside_line_ = true;
  return Outcome::Lost;
}

}  // namespace vlz::log
