/*
 * Checks the helpers that run a job on a thread of their own: the job calls look_around, which
 * reads its thread's stack size, name and id through pthread calls, and the test compares that
 * with what was asked for. The tests read what the job recorded right after the call returns, with
 * no further synchronisation, so the job must have finished by then. A stack size below the
 * system's minimum must give an error without running the job.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/context_thread.hpp"
#include "app/sized_thread.hpp"

namespace vlz::app {
namespace {

struct SeenOnThread {
  std::size_t stack_bytes = 0;
  std::string name;
  std::thread::id id;
};

SeenOnThread look_around() {
  SeenOnThread seen;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &seen.stack_bytes);
    pthread_attr_destroy(&attributes);
  }
  // Linux limits thread names to 16 bytes including the terminating NUL, so this buffer holds any
  // name the thread can have.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  seen.id = std::this_thread::get_id();
  return seen;
}

TEST(SizedThread, RunsTheJobOnANamedThreadWithTheStackAskedForAndJoinsIt) {
  SeenOnThread seen;
  auto ran = run_on_new_thread(kContextThreadStack, "build-context", [&] { seen = look_around(); });
  ASSERT_TRUE(ran) << ran.error();
  // At least 8 MiB: the size asked for with kContextThreadStack, as the system may round the stack
  // up.
  EXPECT_GE(seen.stack_bytes, 8u * 1024 * 1024);
  EXPECT_EQ(seen.name, "build-context");
  EXPECT_NE(seen.id, std::this_thread::get_id());
}

TEST(SizedThread, ALongNameIsShortenedNotRefused) {
  SeenOnThread seen;
  ASSERT_TRUE(run_on_new_thread(1 << 20, "a-name-longer-than-fifteen-bytes", [&] { seen = look_around(); }));
  // The first 15 bytes of the name, the most that fits beside the terminating NUL.
  EXPECT_EQ(seen.name, "a-name-longer-t");
}

TEST(SizedThread, AThreadThatCannotStartIsAnErrorAndTheJobDoesNotRun) {
  std::atomic<bool> ran{false};
  auto started = run_on_new_thread(1, "too-small", [&] { ran = true; });  // below the system's minimum
  ASSERT_FALSE(started);
  // The expected error is the system's text for EINVAL.
  EXPECT_EQ(started.error(), "Invalid argument");
  EXPECT_FALSE(ran);
}

TEST(ContextThread, BuildsTheContextWithItsIcon) {
  auto context = build_context_on_own_thread();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->window.title, "VL Zaderivezu");
  // Four bytes per pixel, one each for red, green, blue and alpha.
  EXPECT_EQ(context->window_icon.rgba.size(),
            static_cast<std::size_t>(context->window_icon.width * context->window_icon.height * 4));
}

}  // namespace
}  // namespace vlz::app
