// The ring's numbers: what a reader at a cursor lost and reads, across the wrap-around of its
// slots, for a reader that starts late, and when the ring is full.
#include "util/ring.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlz::util {
namespace {

struct ReadCase {
  std::string name;
  std::size_t capacity;
  int pushed;                // values 0, 1, ... pushed, value n under number n
  std::uint64_t cursor;      // where the reader stands
  std::size_t most;
  std::uint64_t lost;        // the lag the read reports
  std::vector<int> read;     // what it appends
  std::uint64_t cursor_after;
};

TEST(Ring, ReadReportsTheLagThenTheValuesAfterIt) {
  const std::vector<ReadCase> cases = {
      {"empty ring, reader at the start", 4, 0, 0, 10, 0, {}, 0},
      {"not yet full, reader at the start", 4, 3, 0, 10, 0, {0, 1, 2}, 3},
      {"exactly full: nothing lost yet", 4, 4, 0, 10, 0, {0, 1, 2, 3}, 4},
      {"one past full: the first value lost", 4, 5, 0, 10, 1, {1, 2, 3, 4}, 5},
      {"wrapped twice, reader at the oldest kept", 4, 10, 6, 10, 0, {6, 7, 8, 9}, 10},
      {"wrapped twice, reader one before the oldest kept", 4, 10, 5, 10, 1, {6, 7, 8, 9}, 10},
      {"wrapped, reader long gone", 4, 300, 0, 10, 296, {296, 297, 298, 299}, 300},
      {"caught up after wrapping", 4, 9, 9, 10, 0, {}, 9},
      {"at most `most` values, from the oldest kept", 4, 9, 2, 2, 3, {5, 6}, 7},
      {"at most `most` values, no lag", 8, 6, 1, 3, 0, {1, 2, 3}, 4},
      {"a reader that joined late reads only what came after it", 8, 6, 4, 10, 0, {4, 5}, 6},
      {"capacity one keeps only the newest", 1, 3, 0, 10, 2, {2}, 3},
  };
  for (const auto& c : cases) {
    Ring<int> ring(c.capacity);
    for (int v = 0; v < c.pushed; ++v) ring.push(v);
    std::vector<int> out;
    std::uint64_t cursor = c.cursor;
    EXPECT_EQ(ring.read(cursor, out, c.most), c.lost) << c.name;
    EXPECT_EQ(out, c.read) << c.name;
    EXPECT_EQ(cursor, c.cursor_after) << c.name;
    EXPECT_EQ(ring.lag(cursor), 0u) << c.name << ": a read leaves no lag behind";
  }
}

// Numbers keep counting across the wrap-around; oldest() follows end() once the ring is full, and
// a cursor's lag grows with every push past it.
TEST(Ring, OldestFollowsTheEndOnceFullAndLagGrowsPastIt) {
  Ring<int> ring(3);
  const std::uint64_t cursor = 1;
  const std::vector<std::uint64_t> oldest = {0, 0, 0, 0, 1, 2, 3};
  const std::vector<std::uint64_t> lag = {0, 0, 0, 0, 0, 1, 2};
  for (int v = 0; v <= 6; ++v) {
    EXPECT_EQ(ring.oldest(), oldest[v]) << v << " pushed";
    EXPECT_EQ(ring.lag(cursor), lag[v]) << v << " pushed";
    EXPECT_EQ(ring.end(), static_cast<std::uint64_t>(v));
    ring.push(v);
  }
  for (std::uint64_t n = ring.oldest(); n < ring.end(); ++n) EXPECT_EQ(ring.at(n), static_cast<int>(n));
}

TEST(Ring, PushHandsBackTheValueItReplaced) {
  Ring<std::string> ring(2);
  EXPECT_EQ(ring.push("a"), "");
  EXPECT_EQ(ring.push("b"), "");
  EXPECT_EQ(ring.push("c"), "a");
  EXPECT_EQ(ring.push("d"), "b");
}

TEST(Ring, ZeroCapacityIsRefused) { EXPECT_THROW(Ring<int>(0), std::invalid_argument); }

}  // namespace
}  // namespace vlz::util
