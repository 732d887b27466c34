/*
 * Checks that current_thread_number gives each thread one number that stays fixed across calls and
 * differs from every other thread's number.
 */
#include "log/thread_number.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace vlz::log {
namespace {

TEST(LogThreadNumber, EachThreadKeepsItsOwnNumber) {
  const auto mine = current_thread_number();
  EXPECT_EQ(current_thread_number(), mine);
  std::vector<std::uint64_t> numbers(8);
  // char rather than bool: std::vector<bool> packs elements into shared bits, so writes from
  // different threads would race.
  std::vector<char> stable(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    threads.emplace_back([&, i] {
      numbers[i] = current_thread_number();
      stable[i] = current_thread_number() == numbers[i];
    });
  }
  for (auto& t : threads) t.join();
  // Nine distinct values are expected, eight workers plus the main thread; any shared number
  // shrinks the set.
  std::set<std::uint64_t> distinct(numbers.begin(), numbers.end());
  distinct.insert(mine);
  EXPECT_EQ(distinct.size(), numbers.size() + 1);
  for (const char s : stable) EXPECT_TRUE(s);
}

}  // namespace
}  // namespace vlz::log
