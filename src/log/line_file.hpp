#pragma once
// One open log file, written a whole line at a time so that it stays a file of lines whatever the
// disk does, and held to a size limit. Owned by the log writer thread (or a test): not thread-safe.
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "log/log_files.hpp"

namespace vlz::log {

// The system calls underneath; tests give a stand-in that fails or writes short.
class FileIo {
 public:
  virtual ~FileIo() = default;
  // As ::write: the number of bytes written, or -1 with errno set.
  virtual long write(int fd, std::string_view bytes) = 0;
  // The file's size in bytes, or nullopt when it cannot be read.
  virtual std::optional<std::uint64_t> size(int fd) = 0;
  // Cuts the file to `size` bytes; false when that failed.
  virtual bool truncate(int fd, std::uint64_t size) = 0;
  // The bytes the file's file system still gives to this process, or nullopt when it cannot tell.
  virtual std::optional<std::uint64_t> free_bytes(int fd) = 0;
};

// The real system calls. Thread-safe.
FileIo& system_file_io();

class LineFile {
 public:
  enum class Outcome {
    Written,
    Lost,          // the file refused all or part of the line (a full disk): the line is lost
    LimitReached,  // the line would take the file past its limit: dropped, and so is every later one
    OverLimit,     // a line after that: dropped
  };

  // Counts the bytes the file holds already against `limit`.
  LineFile(UniqueFd fd, std::uint64_t limit, FileIo& io = system_file_io());

  // `line` ends with its line feed.
  Outcome write(std::string_view line);
  // Writes `line` whatever the limit: the one line that says the limit has been reached.
  Outcome write_past_limit(std::string_view line);
  // Why the last line that was Lost could not be written.
  std::error_code last_error() const { return last_error_; }
  // True when the file system has at least `bytes` free for it, or cannot tell.
  bool has_room(std::uint64_t bytes) const;

 private:
  Outcome append(std::string_view line);

  UniqueFd fd_;
  std::uint64_t limit_;
  FileIo* io_;
  std::uint64_t size_;
  // The file ends inside a line that could be written only in part and not be cut off again: the
  // next line starts with a line feed of its own.
  bool inside_line_ = false;
  bool limit_reached_ = false;
  std::error_code last_error_;
};

}  // namespace vlz::log
