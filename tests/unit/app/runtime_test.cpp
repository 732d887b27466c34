/*
 * Checks the Runtime's threads through the executors it hands out: that the default has at least
 * two workers, that two posted handlers can be inside at once, that blocking work has a thread
 * apart from the workers, that a throwing handler is logged and its thread keeps going, and that
 * destroying the Runtime does not wait for pending work. Every cross-thread wait in these tests is
 * bounded, so a broken runtime fails a test instead of hanging the run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "app/runtime.hpp"
#include "log/log.hpp"

namespace vlz::app {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, HasAtLeastTwoWorkersByDefault) {
  Runtime runtime;
  EXPECT_GE(runtime.worker_count(), 2u);
}

TEST(Runtime, WorkersRunTasksAtTheSameTime) {
  Runtime runtime(2, 1);
  std::mutex mutex;
  std::condition_variable both_in;
  int inside = 0;
  std::promise<bool> first_met;
  std::promise<bool> second_met;
  // Each handler waits for the other to be inside as well: only two threads at once get there.
  auto meet = [&](std::promise<bool>& met) {
    std::unique_lock lock(mutex);
    ++inside;
    both_in.notify_all();
    // wait_for with a predicate gives false after 5 s if the other handler never comes in, so a
    // pool that runs one handler at a time fails both expectations instead of hanging.
    met.set_value(both_in.wait_for(lock, 5s, [&] { return inside == 2; }));
  };
  asio::post(runtime.executor(), [&] { meet(first_met); });
  asio::post(runtime.executor(), [&] { meet(second_met); });
  EXPECT_TRUE(first_met.get_future().get());
  EXPECT_TRUE(second_met.get_future().get());
}

TEST(Runtime, BlockingWorkRunsBesideTheWorkers) {
  Runtime runtime(1, 1);
  std::promise<void> task_ran;
  std::promise<bool> blocking_done;
  // The blocking job waits for a task posted after it; sharing one thread would deadlock.
  asio::post(runtime.blocking_executor(), [&] {
    // Ready within 5 s is only possible if a worker ran the later post while this job still held
    // its own thread.
    blocking_done.set_value(task_ran.get_future().wait_for(5s) == std::future_status::ready);
  });
  asio::post(runtime.executor(), [&] { task_ran.set_value(); });
  EXPECT_TRUE(blocking_done.get_future().get());
}

TEST(Runtime, AThrowingHandlerIsLoggedAndTheWorkerGoesOn) {
  log::ScopedCapture capture("vl_zaderivezu=error");
  Runtime runtime(1, 1);
  std::promise<void> later_ran;
  asio::post(runtime.executor(), [] { throw std::runtime_error("handler failed"); });
  asio::post(runtime.executor(), [&] { later_ran.set_value(); });
  // The second handler running at all shows the worker survived the throw; the capture must then
  // hold exactly one event, carrying the exception's text.
  EXPECT_EQ(later_ran.get_future().wait_for(5s), std::future_status::ready);
  const auto events = capture.with_message("Runtime worker caught an exception");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].field("error"), "handler failed");
}

TEST(Runtime, AThrowingHandlerOnTheHotThreadIsLoggedAndTheThreadGoesOn) {
  log::ScopedCapture capture("vl_zaderivezu=error");
  Runtime runtime(1, 1);
  std::promise<void> later_ran;
  asio::post(runtime.hot_executor(), [] { throw std::runtime_error("hot handler failed"); });
  asio::post(runtime.hot_executor(), [&] { later_ran.set_value(); });
  EXPECT_EQ(later_ran.get_future().wait_for(5s), std::future_status::ready);
  const auto events = capture.with_message("Hot thread caught an exception");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].field("error"), "hot handler failed");
}

TEST(Runtime, DestructionDoesNotWaitForPendingTasks) {
  const auto started = std::chrono::steady_clock::now();
  {
    Runtime runtime(2, 1);
    // The handler's copy of the shared pointer keeps the timer alive. An hour-long wait is still
    // pending when the scope ends, and the 5 s bound below fails if destruction waited for it.
    auto timer = std::make_shared<asio::steady_timer>(runtime.executor(), 1h);
    timer->async_wait([timer](boost::system::error_code) {});
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

}  // namespace
}  // namespace vlz::app
