/*
 * Tests for poller::wait_for_generation_end, which waits for a restart signal or a rebuild
 * notification and reports which one ended the generation, with a rebuild cooldown counted from
 * the last rebuild. The fixture subscribes to the restart broadcast and owns the Notify before any
 * test body runs. start() spawns the wait on the harness io_context and drains it, so `ended` is
 * set only if the wait already returned. Later notifications need another drain to be acted on.
 */
#include "poller/generation_end.hpp"

#include <gtest/gtest.h>

#include "log/log.hpp"
#include "poller_harness.hpp"

namespace vlz::test {
namespace {

using poller::GenerationEnd;
using std::chrono::seconds;

class GenerationEndTest : public ::testing::Test {
 protected:
  // Starts the wait; `ended` is filled when it returns.
  void start(std::optional<util::MonotonicClock::time_point> last_rebuild) {
    auto wait = [](util::Broadcast<state::RestartSignal>::Receiver& receiver, util::Notify& notify,
                   const util::MonotonicClock& clock, std::optional<util::MonotonicClock::time_point> last,
                   std::optional<GenerationEnd>& out) -> asio::awaitable<void> {
      out = co_await poller::wait_for_generation_end(receiver, notify, clock, last);
    };
    asio::co_spawn(h.io, wait(restarts, rebuild, *h.clock, last_rebuild, ended), rethrow);
    h.drain();
  }

  PollerHarness h;
  // Subscribing at construction means restarts sent before start() are still waiting for the
  // receiver.
  util::Broadcast<state::RestartSignal>::Receiver restarts = h.state->restarts().subscribe();
  util::Notify rebuild;
  std::optional<GenerationEnd> ended;
};

// Both a restart and a rebuild are already pending when the wait begins; the restart is reported.
TEST_F(GenerationEndTest, RestartWinsOverARebuildPendingWithIt) {
  rebuild.notify();
  (void)h.state->restarts().send({});
  start(std::nullopt);
  EXPECT_EQ(ended, GenerationEnd::Restart);
}

TEST_F(GenerationEndTest, FirstRequestIsCarriedOutAtOnce) {
  start(std::nullopt);
  EXPECT_FALSE(ended);
  rebuild.notify();
  h.drain();
  EXPECT_EQ(ended, GenerationEnd::Rebuild);
}

TEST_F(GenerationEndTest, RequestsWithinTheCooldownAreIgnored) {
  // The reported remainder shows a 30 s cooldown: 10 s after the last rebuild, 20000 ms remain.
  log::ScopedCapture capture("vl_zaderivezu=debug");
  const auto last = h.clock->now();
  h.clock->advance(seconds(10));
  start(last);
  rebuild.notify();
  h.drain();
  EXPECT_FALSE(ended);
  auto ignored = capture.with_message("Rebuild requested but cooldown active — ignoring");
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_EQ(ignored[0].field("cooldown_remaining_ms"), "20000");

  // 29.9995 s after the last rebuild the remainder logs as 0 ms, yet the request is still ignored;
  // only at the full 30 s is it accepted.
  h.clock->advance(std::chrono::milliseconds(19'999) + std::chrono::microseconds(500));
  rebuild.notify();
  h.drain();
  EXPECT_FALSE(ended);
  ignored = capture.with_message("Rebuild requested but cooldown active — ignoring");
  ASSERT_EQ(ignored.size(), 2u);
  EXPECT_EQ(ignored[1].field("cooldown_remaining_ms"), "0");

  h.clock->advance(std::chrono::microseconds(500));
  rebuild.notify();
  h.drain();
  EXPECT_EQ(ended, GenerationEnd::Rebuild);
}

TEST_F(GenerationEndTest, AnyOutcomeOfTheRestartReceiveEndsTheGeneration) {
  start(std::nullopt);
  for (int i = 0; i < 20; ++i) (void)h.state->restarts().send({});  // more than the channel holds
  h.drain();
  EXPECT_EQ(ended, GenerationEnd::Restart);

  // The same receiver is reused, now lagged behind the sends; a lagged receive also counts as a
  // restart.
  ended.reset();
  // Lagged behind: still a restart.
  for (int i = 0; i < 20; ++i) (void)h.state->restarts().send({});
  start(std::nullopt);
  EXPECT_EQ(ended, GenerationEnd::Restart);
}

}  // namespace
}  // namespace vlz::test
