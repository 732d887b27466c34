#pragma once
// Which failures of an operation that is tried again and again to say: the first one of a cause,
// and the same cause again only counted, until the operation succeeds or fails for another cause.
// A plain value, not thread-safe: its owner's lock.
#include <cstdint>
#include <optional>
#include <string>

namespace vlz::config {

class RepeatedFailures {
 public:
  // True when this failure is to be said: its cause is not the one last said since the last success.
  bool failed(std::string cause);
  // The failures since the last success, said or not (0 when there were none); counting starts afresh.
  std::uint64_t succeeded();

 private:
  std::optional<std::string> said_;
  std::uint64_t failures_ = 0;
};

}  // namespace vlz::config
