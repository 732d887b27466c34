/*
 * Drives state::CoalescedSaves through table cases of changes, waits, failing or working writes
 * and a finish, and checks the time and content of every write. The Saves fixture builds the saves
 * over a ManualClock and an io_context that it polls itself, so nothing runs except when a step
 * drains it. The snapshot callback hands over the change count as text, and the write callback
 * records when it ran and which count it carried, then reports success from writes_work. Each case
 * starts from a fresh Saves and compares the recorded writes, and what finish returned, with the
 * table.
 */
#include "state/coalesced_saves.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/manual_clock.hpp"

namespace vlz::test {
namespace {

using Final = state::CoalescedSaves::Final;
using std::chrono::milliseconds;

// The saves over a manual clock and an io_context that the test polls. What a write carries is
// the number of changes made before it started.
class Saves {
 public:
  // Members are initialized in declaration order, so writes, writes_work, io_, clock_, start_ and
  // changes_ all exist before create receives the lambdas that reach them through this.
  Saves()
      : saves_(state::CoalescedSaves::create(
            io_.get_executor(), clock_, [this] { return std::to_string(changes_); },
            [this](std::string_view text) {
              // The count goes out through to_string and comes back through stoi, so the recorded
              // number is exactly changes_ as it was when the snapshot was taken.
              writes.push_back({elapsed(), std::stoi(std::string(text))});
              // writes_work is read on every call, so a case can switch writes to failing or
              // working between steps without rebuilding the saves.
              return writes_work;
            })) {}
  // The destructor body runs before any member is destroyed, so drop_sleepers acts while saves_
  // and io_ still exist.
  ~Saves() { clock_->drop_sleepers(); }

  void change() {
    ++changes_;
    // The count is bumped before changed() so that a write started at once already carries the new
    // change.
    saves_->changed();
    drain();
  }
  // Lets `ms` pass in steps of 10 ms, so that each write starts on the step it is due.
  void wait(int ms) {
    // The step count rounds up: wait(15) takes two steps and lets 20 ms pass, while wait(1000)
    // takes 100 steps.
    for (int passed = 0; passed < ms; passed += 10) {
      clock_->advance(milliseconds(10));
      drain();
    }
  }
  Final finish() { return saves_->finish(); }

  struct Write {
    int at_ms;
    int changes;
    bool operator==(const Write&) const = default;
  };
  std::vector<Write> writes;
  bool writes_work = true;

 private:
  void drain() {
    // After poll runs out of work the io_context counts as stopped, and without restart every
    // later poll would run nothing.
    io_.restart();
    io_.poll();
  }
  int elapsed() const {
    // Truncated to whole milliseconds since the fixture was built; the clock only moves in 10 ms
    // steps, so nothing is lost.
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(clock_->now() - start_).count());
  }

  asio::io_context io_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  ManualClock::time_point start_ = clock_->now();
  int changes_ = 0;
  std::shared_ptr<state::CoalescedSaves> saves_;
};

struct Step {
  // ms is read only for Wait; the other kinds leave it at 0.
  enum class Kind { Change, Wait, WritesFail, WritesWork, Finish } kind;
  int ms = 0;
};
constexpr Step kChange{Step::Kind::Change};
constexpr Step kWritesFail{Step::Kind::WritesFail};
constexpr Step kWritesWork{Step::Kind::WritesWork};
constexpr Step kFinish{Step::Kind::Finish};
constexpr Step wait(int ms) { return {Step::Kind::Wait, ms}; }

// The steps are appended `times` times in order; a count of 0 gives an empty list.
std::vector<Step> repeat(std::vector<Step> steps, int times) {
  std::vector<Step> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), steps.begin(), steps.end());
  return out;
}
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// In the 100 ms case the write due at 1000 carries 10, not 11, because the wait's last step drains
// it at t = 1000 before the eleventh change is made; that change then waits for 1250.
TEST(CoalescedSaves, WritesTheFirstChangeAtOnceAndTheRestAtMostFourTimesASecondTheLastStateLast) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<Saves::Write> writes;
    std::optional<Final> finished;  // what the Finish step, if any, reported
  };
  const Case cases[] = {
      {"one change is written at once", {kChange, wait(1000)}, {{0, 1}}, std::nullopt},
      {"changes soon after a write share one write when the spacing has run out",
       {kChange, wait(50), kChange, wait(50), kChange, wait(1000)},
       {{0, 1}, {250, 3}},
       std::nullopt},
      {"a change after a quiet spell is written at once", {kChange, wait(1000), kChange}, {{0, 1}, {1000, 2}},
       std::nullopt},
      {"a change every 100 ms for a second", repeat({kChange, wait(100)}, 11) + std::vector{wait(1000)},
       {{0, 1}, {250, 3}, {500, 5}, {750, 8}, {1000, 10}, {1250, 11}},
       std::nullopt},
      {"a failed write is not tried again by itself, the next change writes",
       {kWritesFail, kChange, wait(1000), kWritesWork, wait(1000), kChange},
       {{0, 1}, {2000, 2}},
       std::nullopt},
      {"finish writes at once what was left for the next write, and nothing after it",
       {kChange, wait(100), kChange, kFinish, wait(1000), kChange, wait(1000)},
       {{0, 1}, {100, 2}},
       Final::Written},
      {"finish with nothing unsaved writes nothing", {kChange, wait(1000), kFinish}, {{0, 1}}, Final::NothingUnsaved},
      {"finish writes again what a failed write left unsaved",
       {kWritesFail, kChange, wait(1000), kWritesWork, kFinish},
       {{0, 1}, {1000, 1}},
       Final::Written},
      {"finish says when its write fails", {kWritesFail, kChange, wait(100), kChange, kFinish}, {{0, 1}, {100, 2}},
       Final::Failed},
  };
  // Every case builds its own Saves, so clock, count and recorded writes never leak from one case
  // into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Saves saves;
    // Stays empty unless the case has a Finish step, matching the cases that expect std::nullopt.
    std::optional<Final> finished;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Kind::Change:
          saves.change();
          break;
        case Step::Kind::Wait:
          saves.wait(step.ms);
          break;
        case Step::Kind::WritesFail:
          saves.writes_work = false;
          break;
        case Step::Kind::WritesWork:
          saves.writes_work = true;
          break;
        case Step::Kind::Finish:
          finished = saves.finish();
          break;
      }
    }
    EXPECT_EQ(saves.writes, c.writes);
    EXPECT_EQ(finished, c.finished);
  }
}

}  // namespace
}  // namespace vlz::test
