/*
 * Checks that JoinableTask::join() yields std::nullopt when the spawned coroutine returned
 * normally and the exception's message when it threw.
 */
#include "util/joinable_task.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vlz::test {
namespace {

asio::awaitable<void> succeed() { co_return; }
asio::awaitable<void> throw_boom() {
  throw std::runtime_error("boom");
  // Makes throw_boom a coroutine, so the throw happens when the spawned task runs rather than when
  // throw_boom() is called.
  co_return;
}

TEST(JoinableTask, JoinTellsANormalEndFromAnUnhandledError) {
  asio::io_context io;
  auto good = util::JoinableTask::spawn(io.get_executor(), succeed());
  auto bad = util::JoinableTask::spawn(io.get_executor(), throw_boom());
  // Starts non-empty so that expecting nullopt proves join() assigned it.
  std::optional<std::string> good_end = "unset";
  std::optional<std::string> bad_end;
  auto join_both = [&]() -> asio::awaitable<void> {
    good_end = co_await good.join();
    bad_end = co_await bad.join();
  };
  asio::co_spawn(io, join_both(), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.run();
  EXPECT_EQ(good_end, std::nullopt);
  EXPECT_EQ(bad_end, "boom");
}

}  // namespace
}  // namespace vlz::test
