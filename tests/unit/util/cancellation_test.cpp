/*
 * Exercises CancellationToken: on_cancel callbacks run once, on whichever thread cancels, or at
 * once when the token is already cancelled; dropping the returned registration unregisters it;
 * child() tokens follow their parent but not the reverse; and co_await cancelled() resumes on the
 * awaiting coroutine's executor. Copies of a token share one state, as the canceller thread's copy
 * shows. Futures are read through get_within so that a hang fails the run instead of blocking it.
 */
#include "util/cancellation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace vlz::util {
namespace {

using namespace std::chrono_literals;

asio::awaitable<void> wait_for(CancellationToken token) { co_await token.cancelled(); }

template <class Executor>
asio::awaitable<bool> wait_then_check_executor(CancellationToken token, Executor executor) {
  co_await token.cancelled();
  co_return executor.running_in_this_thread();
}

template <class T>
T get_within(std::future<T>& future) {
  // Bounded at ten seconds; on timeout ADD_FAILURE records the failure and abort ends the program,
  // because future.get() would otherwise block forever.
  if (future.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "wait did not complete";
    std::abort();  // a hung wait would otherwise hang the whole test program
  }
  return future.get();
}

TEST(CancellationToken, CallbacksRunOnceOnTheCancellingThreadAndAtOnceWhenAlreadyCancelled) {
  CancellationToken token;
  int before = 0;
  std::thread::id ran_on;
  auto first = token.on_cancel([&] {
    ++before;
    ran_on = std::this_thread::get_id();
  });
  EXPECT_FALSE(token.is_cancelled());
  EXPECT_EQ(before, 0);

  // The second cancel must do nothing, which is why before stays at 1.
  std::thread canceller([copy = token] {
    copy.cancel();
    copy.cancel();
  });
  // Read before join, because a joined std::thread reports a default-constructed id.
  const auto canceller_id = canceller.get_id();
  canceller.join();
  EXPECT_TRUE(token.is_cancelled());
  EXPECT_EQ(before, 1);
  EXPECT_EQ(ran_on, canceller_id);

  int after = 0;
  auto late = token.on_cancel([&] { ++after; });
  EXPECT_EQ(after, 1) << "registered on a cancelled token: runs during registration";
}

TEST(CancellationToken, DroppedRegistrationIsNotCalled) {
  CancellationToken token;
  int calls = 0;
  {
    auto registration = token.on_cancel([&] { ++calls; });
    // Moving the registration and letting both handles go out of scope must leave nothing
    // registered; calls ending at 10 shows that only the kept callback ran.
    auto moved = std::move(registration);
  }
  auto kept = token.on_cancel([&] { calls += 10; });
  token.cancel();
  EXPECT_EQ(calls, 10);
}

TEST(CancellationToken, ChildFollowsItsParentButNotTheOtherWayRound) {
  CancellationToken parent;
  auto child = parent.child();
  auto grandchild = child.child();
  auto sibling = parent.child();
  int child_calls = 0;
  auto registration = child.on_cancel([&] { ++child_calls; });

  sibling.cancel();
  EXPECT_FALSE(parent.is_cancelled());
  EXPECT_FALSE(child.is_cancelled());

  parent.cancel();
  EXPECT_TRUE(child.is_cancelled());
  EXPECT_TRUE(grandchild.is_cancelled());
  EXPECT_EQ(child_calls, 1);
  EXPECT_TRUE(parent.child().is_cancelled()) << "a child of a cancelled token starts cancelled";
}

TEST(CancellationToken, ParentOutlivesDroppedChildren) {
  CancellationToken parent;
  // Each iteration drops a child and its registration; cancelling the parent afterwards must reach
  // none of them.
  for (int i = 0; i < 100; ++i) {
    auto child = parent.child();
    auto registration = child.on_cancel([] { ADD_FAILURE() << "a dropped child was called"; });
  }
  parent.cancel();
  EXPECT_TRUE(parent.is_cancelled());
}

TEST(CancellationToken, AwaitCompletesOnTheWaitersExecutorWhenCancelledFromAnotherThread) {
  asio::io_context io;
  // The work guard keeps io.run() on the worker from returning between rounds; reset() lets it
  // finish.
  auto work = asio::make_work_guard(io);
  std::thread worker([&io] { io.run(); });
  auto strand = asio::make_strand(io);
  // Repeated so that the cancellation lands both before and after the waiter parks.
  for (int i = 0; i < 300; ++i) {
    CancellationToken token;
    auto done = asio::co_spawn(strand, wait_then_check_executor(token, strand), asio::use_future);
    if (i % 2 == 0) std::this_thread::yield();
    // Cancels from a third thread, neither the worker nor the test thread, so the coroutine sees
    // its strand only if completion is dispatched back to it.
    std::thread([token] { token.cancel(); }).join();
    ASSERT_TRUE(get_within(done)) << "completion ran outside the awaiting coroutine's executor";
  }
  work.reset();
  worker.join();
}

TEST(CancellationToken, AwaitOnACancelledTokenCompletesAtOnce) {
  CancellationToken token;
  token.cancel();
  asio::io_context io;
  auto done = asio::co_spawn(io, wait_for(token), asio::use_future);
  io.run();  // returns only when nothing is left waiting
  EXPECT_EQ(done.wait_for(0s), std::future_status::ready);
}

TEST(CancellationToken, AwaitLeftPendingWhenItsContextIsDestroyedIsDropped) {
  CancellationToken token;
  {
    asio::io_context io;
    asio::co_spawn(io, wait_for(token), [](const std::exception_ptr&) {
      ADD_FAILURE() << "a wait on a destroyed context must not complete";
    });
    // poll() runs the coroutine up to its wait on the token and returns without blocking.
    io.poll();
    EXPECT_FALSE(io.stopped()) << "a pending wait counts as outstanding work";
  }
  token.cancel();  // nothing left to wake; under the sanitizers this also proves nothing leaked
  EXPECT_TRUE(token.is_cancelled());
}

}  // namespace
}  // namespace vlz::util
