#include "log/rate_limiter.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "log/log.hpp"

namespace vlz::log {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

class LogRateLimiter : public testing::Test {
 protected:
  RateLimiter::Clock clock() {
    return [now = now_] { return *now; };
  }
  void advance(std::chrono::milliseconds d) { *now_ += d; }

  // How many of `count` lines of `source` are let through now.
  static int admitted(RateLimiter& limiter, std::string_view source, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) n += limiter.admit(source).has_value() ? 1 : 0;
    return n;
  }

  std::shared_ptr<TimePoint> now_ = std::make_shared<TimePoint>(TimePoint{} + 1000h);
};

TEST_F(LogRateLimiter, ASourceGetsItsBurstThenOneLineASecond) {
  RateLimiter limiter(clock());
  EXPECT_EQ(admitted(limiter, "10.0.0.9", 25), 10);
  advance(999ms);
  EXPECT_EQ(admitted(limiter, "10.0.0.9", 5), 0);
  advance(2ms);
  EXPECT_EQ(admitted(limiter, "10.0.0.9", 5), 1);
  advance(3500ms);
  EXPECT_EQ(admitted(limiter, "10.0.0.9", 5), 3);
  advance(1h);  // the burst refills, no further
  EXPECT_EQ(admitted(limiter, "10.0.0.9", 25), 10);
}

TEST_F(LogRateLimiter, TheNextLineWrittenCountsTheLinesHeldBack) {
  RateLimiter limiter(clock());
  for (int i = 0; i < 10; ++i) ASSERT_EQ(limiter.admit("a"), std::optional<std::uint64_t>(0));
  for (int i = 0; i < 7; ++i) ASSERT_EQ(limiter.admit("a"), std::nullopt);
  advance(1s);
  EXPECT_EQ(limiter.admit("a"), std::optional<std::uint64_t>(7));
  EXPECT_EQ(limiter.admit("a"), std::nullopt);
  // Another source's line is the next of this kind written: it carries the count.
  EXPECT_EQ(limiter.admit("b"), std::optional<std::uint64_t>(1));
  EXPECT_EQ(limiter.admit("b"), std::optional<std::uint64_t>(0));
}

TEST_F(LogRateLimiter, OneNoisySourceDoesNotSilenceAnother) {
  RateLimiter limiter(clock());
  EXPECT_EQ(admitted(limiter, "noisy", 1000), 10);
  EXPECT_EQ(admitted(limiter, "quiet", 3), 3);
}

// Spoofed datagrams can come from a new address every time.
TEST_F(LogRateLimiter, ManySourcesTogetherShareOneBudgetAndBoundedMemory) {
  RateLimiter limiter(clock());
  int total = 0;
  for (int second = 0; second < 60; ++second) {
    for (int i = 0; i < 5000; ++i) {
      total += limiter.admit("10." + std::to_string(second) + "." + std::to_string(i)).has_value();
    }
    EXPECT_LE(limiter.sources(), RateLimiter::kMaxSources);
    advance(1s);
  }
  // The burst of all sources, then 10 a second for the 59 seconds after the first.
  EXPECT_EQ(total, 50 + 59 * 10);
}

TEST_F(LogRateLimiter, ForgetsSourcesAtRestFirstThenTheLongestUnheard) {
  RateLimiter limiter(clock(), {.burst = 2, .per_second = 1}, {.burst = 1000, .per_second = 1000}, 3);
  EXPECT_EQ(admitted(limiter, "a", 5), 2);
  advance(10ms);
  EXPECT_EQ(admitted(limiter, "b", 5), 2);
  advance(10ms);
  EXPECT_EQ(admitted(limiter, "c", 1), 1);
  advance(1500ms);  // "c" has filled up again, "a" and "b" have not
  EXPECT_EQ(admitted(limiter, "d", 1), 1);  // in the place of "c"
  EXPECT_EQ(limiter.sources(), 3u);
  advance(10ms);
  EXPECT_EQ(admitted(limiter, "b", 5), 1);  // remembered: one line for the time since, no new burst
  advance(10ms);  // nobody is at rest now
  EXPECT_EQ(admitted(limiter, "e", 1), 1);  // in the place of the longest unheard, "a"
  EXPECT_EQ(limiter.sources(), 3u);
  EXPECT_EQ(admitted(limiter, "a", 5), 2);  // forgotten: a new burst
  EXPECT_EQ(admitted(limiter, "b", 5), 0);  // still remembered, still spent
}

// The statement-level macro: each statement has its own limiter, keyed by the source given, and a
// capture starts with all of them afresh.
TEST(LogPerSourceLines, EachStatementLimitsPerSourceAndReportsTheCount) {
  auto emit_from = [](std::string_view source) {
    VLZ_WARN_PER_SOURCE(source, "vl_zaderivezu::web", "per source", {"source", source});
  };
  for (int round = 0; round < 2; ++round) {
    ScopedCapture capture("warn");
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 40; ++i) emit_from("10.0.0.1");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    const auto first = capture.with_message("per source");
    // The burst, and one more for each second that a slow machine took.
    ASSERT_GE(first.size(), 10u);
    ASSERT_LE(first.size(), 10u + static_cast<std::size_t>(seconds.count()));
    for (const auto& e : first) EXPECT_EQ(e.field("source"), "10.0.0.1");

    emit_from("10.0.0.2");
    const auto all = capture.with_message("per source");
    ASSERT_EQ(all.size(), first.size() + 1);
    EXPECT_EQ(all.back().field("source"), "10.0.0.2");
    EXPECT_EQ(all.back().fields.back().first, "suppressed");
    // Every line held back is counted once, by the next line written.
    std::size_t counted = 0;
    for (const auto& e : all) counted += std::stoul(e.field("suppressed").value_or("0"));
    EXPECT_EQ(counted, 40 - first.size());
  }
}

TEST(LogPerSourceLines, FilteredLinesDoNotSpendTheBudget) {
  ScopedCapture capture("warn");
  for (int i = 0; i < 50; ++i) VLZ_DEBUG_PER_SOURCE("10.0.0.1", "vl_zaderivezu", "hidden");
  VLZ_WARN_PER_SOURCE("10.0.0.1", "vl_zaderivezu", "shown");
  EXPECT_EQ(capture.with_message("shown").size(), 1u);
  EXPECT_EQ(capture.with_message("shown")[0].field("suppressed"), std::nullopt);
}

}  // namespace
}  // namespace vlz::log
