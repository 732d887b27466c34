/*
 * Drives run_web_server with a fake ServeWeb that records the state and port it was handed and
 * completes at once with a chosen Result. The tests then check the port and state passed on, and
 * whether the task logged a fatal error event for a failed result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/web_server_task.hpp"
#include "log/log.hpp"
#include "unit/state/state_harness.hpp"

namespace vlz::app {
namespace {

struct ServeCall {
  std::shared_ptr<state::AppState> state;
  std::uint16_t port = 0;
};

// Runs the task with a server that returns `outcome` at once.
std::vector<log::CapturedEvent> run_with(Result<void> outcome, ServeCall& call, test::StateHarness& harness) {
  // Captures every level, so an event logged at an unexpected level is still seen.
  log::ScopedCapture capture("trace");
  ServeWeb serve = [&call, outcome](std::shared_ptr<state::AppState> state,
                                    std::uint16_t port) -> asio::awaitable<Result<void>> {
    call = {std::move(state), port};
    co_return outcome;
  };
  // The fake completes at once, so this run finishes with the task.
  harness.run(run_web_server(harness.state, serve));
  return capture.with_message("Web server fatal error");
}

TEST(WebServerTask, ServesTheStateOnPort8080AndLogsTheErrorThatStoppedIt) {
  test::StateHarness harness;
  ServeCall call;
  const auto events = run_with(fail("failed to bind 0.0.0.0:8080: Address already in use"), call, harness);
  EXPECT_EQ(call.port, 8080);
  EXPECT_EQ(call.state, harness.state);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, log::Level::Error);
  EXPECT_EQ(events[0].target, "vl_zaderivezu");
  EXPECT_EQ(events[0].field("error"), "failed to bind 0.0.0.0:8080: Address already in use");
}

TEST(WebServerTask, AServerThatEndsWithoutAnErrorEndsTheTaskSilently) {
  test::StateHarness harness;
  ServeCall call;
  // A successful result must produce no fatal error event at any level.
  EXPECT_TRUE(run_with(Result<void>{}, call, harness).empty());
}

}  // namespace
}  // namespace vlz::app
