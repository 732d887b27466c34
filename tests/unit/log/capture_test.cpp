/*
 * Tests ScopedCapture, which records log events emitted through the VLZ_* macros for as long as it
 * lives. Each test creates one capture, emits events, and reads them back through events(),
 * with_message() or field(). A capture may carry a filter string, which decides both what is
 * recorded and what `enabled` reports. The tests pin several rules: only one capture may exist at
 * a time, `enabled` reports even errors as off once it is destroyed, field arguments of
 * filtered-out events are never evaluated, and recording works while many threads emit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log/log.hpp"

namespace vlz::log {
namespace {

// Each field is stored as display text: integers in decimal, the double 1.0 keeps its ".0",
// booleans as true/false, and an empty optional passed through debug() reads "None".
TEST(LogCapture, RecordsLevelTargetMessageAndDisplayTextOfFields) {
  ScopedCapture capture;
  const std::string name = "eth0";
  // Fields keep the order they are written in, and the vector comparison below depends on that
  // order.
  VLZ_INFO("vl_zaderivezu::state", "Switching network interface", {"new", name}, {"channel", std::uint8_t{3}},
           {"gain", -1024}, {"db", 1.0}, {"online", true}, {"previous", debug(std::optional<std::string>{})});
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1U);
  const auto& e = events[0];
  EXPECT_EQ(e.level, Level::Info);
  EXPECT_EQ(e.target, "vl_zaderivezu::state");
  EXPECT_EQ(e.message, "Switching network interface");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"new", "eth0"}, {"channel", "3"}, {"gain", "-1024"}, {"db", "1.0"}, {"online", "true"}, {"previous", "None"}};
  EXPECT_EQ(e.fields, expected);
  EXPECT_EQ(e.field("gain"), "-1024");
  // field() looks a value up by key and gives nullopt for a key that was never attached.
  EXPECT_EQ(e.field("missing"), std::nullopt);
}

TEST(LogCapture, AppliesItsFilterAndStopsWhenDestroyed) {
  {
    // With "vl_zaderivezu=info", the debug event on that target is dropped and the info event on a
    // child target passes by prefix. The error on another target has no directive that matches it,
    // so even that is dropped.
    ScopedCapture capture("vl_zaderivezu=info");
    VLZ_DEBUG("vl_zaderivezu", "hidden");
    VLZ_INFO("vl_zaderivezu::web", "shown");
    VLZ_ERROR("beast", "other target");
    EXPECT_FALSE(enabled(Level::Debug, "vl_zaderivezu"));
    EXPECT_TRUE(enabled(Level::Info, "vl_zaderivezu"));
    ASSERT_EQ(capture.events().size(), 1U);
    EXPECT_EQ(capture.with_message("shown").size(), 1U);
    // clear() empties the recorded events while the capture stays installed.
    capture.clear();
    EXPECT_TRUE(capture.events().empty());
  }
  // Once the capture is gone, even an error on the same target is reported as disabled.
  EXPECT_FALSE(enabled(Level::Error, "vl_zaderivezu"));
}

TEST(LogCapture, OnlyOneAtATime) {
  ScopedCapture capture;
  // Constructing a second capture while one is alive throws std::logic_error, and the failed
  // attempt must leave the first one installed.
  EXPECT_THROW(ScopedCapture second, std::logic_error);
  // A capture built without a filter lets trace events through, so this one is counted.
  VLZ_TRACE("x", "after the failed second");  // the first one still records
  EXPECT_EQ(capture.events().size(), 1U);
}

TEST(LogCapture, RejectsAnInvalidFilter) {
  // "loud" is not a level word, so the constructor throws std::invalid_argument and nothing is
  // installed.
  EXPECT_THROW(ScopedCapture("vl_zaderivezu=loud"), std::invalid_argument);
  EXPECT_FALSE(enabled(Level::Error, "vl_zaderivezu"));
}

TEST(LogCapture, FieldsAreNotBuiltForFilteredEvents) {
  ScopedCapture capture("info");
  int built = 0;
  auto count = [&] {
    ++built;
    return 1;
  };
  // The debug event is rejected by "info" before its field list is evaluated, so count() runs only
  // for the info event.
  VLZ_DEBUG("x", "filtered", {"n", count()});
  VLZ_INFO("x", "passed", {"n", count()});
  EXPECT_EQ(built, 1);
}

TEST(LogCapture, CollectsFromManyThreads) {
  ScopedCapture capture("debug");
  std::vector<std::thread> threads;
  // Four threads each emit 500 events, so the capture must hold exactly 2000 with none lost.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) VLZ_DEBUG("vl_zaderivezu", "tick", {"thread", t}, {"i", i});
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(capture.with_message("tick").size(), 2000U);
}

// Emitter threads keep logging while the main thread installs and removes a capture 200 times,
// which exercises switching capture on and off under concurrent emission.
TEST(LogCapture, CapturesComeAndGoWhileOtherThreadsEmit) {
  std::atomic<bool> stop = false;
  std::vector<std::thread> emitters;
  for (int t = 0; t < 3; ++t) {
    emitters.emplace_back([&] {
      while (!stop) VLZ_INFO("vl_zaderivezu::net", "packet", {"len", 115});
    });
  }
  for (int round = 0; round < 200; ++round) {
    const ScopedCapture capture("info");
    std::this_thread::yield();
  }
  // The emitters are stopped and joined before the final check, so no thread is still logging when
  // `enabled` is read.
  stop = true;
  for (auto& t : emitters) t.join();
  EXPECT_FALSE(enabled(Level::Error, "vl_zaderivezu"));
}

}  // namespace
}  // namespace vlz::log
