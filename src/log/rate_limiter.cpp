/*
 * Keeps one token bucket for all sources and one per remembered source, all under one mutex.
 * Buckets refill lazily from the injected clock only when admit asks. A change of the shared
 * generation counter wipes every bucket and the held-back count before the next decision.
 */
#include "log/rate_limiter.hpp"

#include <algorithm>
#include <utility>

namespace vlz::log {

std::atomic<std::uint64_t> detail::rate_limit_generation{0};

RateLimiter::RateLimiter(Clock clock, Budget per_source, Budget all_sources, std::size_t max_sources)
    : clock_(std::move(clock)),
      per_source_(per_source),
      all_sources_(all_sources),
      max_sources_(std::max<std::size_t>(max_sources, 1)),
      generation_(detail::rate_limit_generation.load(std::memory_order_relaxed)),
      all_{.tokens = all_sources.burst, .updated = clock_()} {}

double RateLimiter::tokens_at(const Bucket& bucket, const Budget& budget, TimePoint now) {
  // Elapsed time is clamped at zero, so an earlier clock reading never removes tokens. Example: 3
  // tokens after 2.5 s at 1 per second gives 5.5, capped at a burst of 10.
  const std::chrono::duration<double> elapsed = now - bucket.updated;
  return std::min(budget.burst, bucket.tokens + std::max(0.0, elapsed.count()) * budget.per_second);
}

void RateLimiter::refill(Bucket& bucket, const Budget& budget, TimePoint now) {
  bucket.tokens = tokens_at(bucket, budget, now);
  bucket.updated = now;
}

// A source whose bucket has filled up again is worth no more than one never seen, so those go
// first; when none has, the source unheard from the longest.
void RateLimiter::make_room(TimePoint now) {
  // The floor of 1 on max_sources_ means a full map always has an entry for the fallback to erase.
  if (sources_.size() < max_sources_) return;
  std::erase_if(sources_,
                [&](const auto& entry) { return tokens_at(entry.second, per_source_, now) >= per_source_.burst; });
  if (sources_.size() < max_sources_) return;
  const auto oldest = std::min_element(sources_.begin(), sources_.end(), [](const auto& a, const auto& b) {
    return a.second.updated < b.second.updated;
  });
  sources_.erase(oldest);
}

std::optional<std::uint64_t> RateLimiter::admit(std::string_view source) {
  const std::lock_guard lock(mutex_);
  const auto now = clock_();
  if (const auto generation = detail::rate_limit_generation.load(std::memory_order_relaxed);
      generation != generation_) {
    generation_ = generation;
    all_ = Bucket{.tokens = all_sources_.burst, .updated = now};
    sources_.clear();
    held_back_ = 0;
  }
  refill(all_, all_sources_, now);
  // The map's key is std::string, so the lookup builds one from the view.
  auto it = sources_.find(std::string(source));
  if (it == sources_.end()) {
    // With no room left for anyone, a new source would change nothing worth remembering.
    if (all_.tokens < 1) {
      ++held_back_;
      return std::nullopt;
    }
    make_room(now);
    it = sources_.emplace(std::string(source), Bucket{.tokens = per_source_.burst, .updated = now}).first;
  } else {
    refill(it->second, per_source_, now);
  }
  // A remembered source with tokens left can still be refused when the shared bucket is empty.
  if (it->second.tokens < 1 || all_.tokens < 1) {
    ++held_back_;
    return std::nullopt;
  }
  it->second.tokens -= 1;
  all_.tokens -= 1;
  // Hands over the count and resets it: three refusals, then an admitted line returns 3 and the
  // next one 0.
  return std::exchange(held_back_, 0);
}

std::size_t RateLimiter::sources() const {
  const std::lock_guard lock(mutex_);
  return sources_.size();
}

}  // namespace vlz::log
