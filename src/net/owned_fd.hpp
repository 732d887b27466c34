#pragma once
// A descriptor that nothing else owns yet (a socket being built before the reactor takes it):
// closed when this goes away unless released. Owned by whoever builds the socket.
#include <unistd.h>

#include <utility>

namespace vlz::net {

class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace vlz::net
