#pragma once
// Holds back a kind of log line (one statement) that a source on the network can repeat as fast as
// it sends: each source may write a burst and then a few lines a second, and all sources together
// a larger burst and a few more; the next line written says how many were held back. Its memory
// stays bounded whatever the number of sources. Thread-safe.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vlz::log {

namespace detail {
// Raised by every ScopedCapture, so that each capture starts with every rate limit afresh.
extern std::atomic<std::uint64_t> rate_limit_generation;
}  // namespace detail

class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // A token bucket: `burst` lines at once, refilled by `per_second` lines a second up to `burst`.
  struct Budget {
    double burst;
    double per_second;
  };
  static constexpr Budget kPerSource{.burst = 10, .per_second = 1};
  static constexpr Budget kAllSources{.burst = 50, .per_second = 10};
  // Sources remembered at once; a source forgotten to make room starts again with a full burst,
  // which the budget of all sources still bounds.
  static constexpr std::size_t kMaxSources = 256;

  explicit RateLimiter(Clock clock = std::chrono::steady_clock::now, Budget per_source = kPerSource,
                       Budget all_sources = kAllSources, std::size_t max_sources = kMaxSources);

  // nullopt when the line of `source` is held back; otherwise it may be written, and this is the
  // number of lines held back since the last one admitted, whatever their sources.
  std::optional<std::uint64_t> admit(std::string_view source);

  // The sources remembered now.
  std::size_t sources() const;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Bucket {
    double tokens;
    TimePoint updated;  // for a source: when it was last heard
  };

  static double tokens_at(const Bucket& bucket, const Budget& budget, TimePoint now);
  static void refill(Bucket& bucket, const Budget& budget, TimePoint now);
  void make_room(TimePoint now);

  const Clock clock_;
  const Budget per_source_;
  const Budget all_sources_;
  const std::size_t max_sources_;

  mutable std::mutex mutex_;
  std::uint64_t generation_;
  Bucket all_;
  std::unordered_map<std::string, Bucket> sources_;
  std::uint64_t held_back_ = 0;
};

}  // namespace vlz::log
