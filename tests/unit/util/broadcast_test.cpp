/*
 * Tests a bounded broadcast channel in which each receiver keeps its own read position. Values
 * overwritten before a receiver reads them come back as one Lagged count, after which the receiver
 * reads on from the oldest value still held. A send with no live receiver fails and hands the
 * value back, and the channel closes once its last sender copy is gone and the held values have
 * been read. Receives can be awaited with cancellation tokens. The helpers below either run
 * coroutines to completion on a local io_context or run them on a dedicated thread whose futures
 * are bounded by get_within.
 */
#include "util/broadcast.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace vlz::util {

// These overloads let gtest print the result variants' alternatives in failure messages.
// Argument-dependent lookup finds them because they sit in the types' own namespace.
void PrintTo(const Lagged& lagged, std::ostream* os) { *os << "Lagged{" << lagged.skipped << "}"; }
void PrintTo(const Closed&, std::ostream* os) { *os << "Closed"; }
void PrintTo(const Cancelled&, std::ostream* os) { *os << "Cancelled"; }
void PrintTo(const Empty&, std::ostream* os) { *os << "Empty"; }

namespace {

using namespace std::chrono_literals;
using IntChannel = Broadcast<int>;
using IntReceiver = IntChannel::Receiver;

// The restart is needed because an earlier run() leaves the context stopped. run() returns once
// the spawned coroutine and its work are done, and get() rethrows anything the coroutine threw.
template <class R>
R run_to_end(asio::io_context& io, asio::awaitable<R> task) {
  auto result = asio::co_spawn(io, std::move(task), asio::use_future);
  io.restart();
  io.run();
  return result.get();
}

// Lagged and Closed results count toward n just like values, so callers size n to include them.
asio::awaitable<std::vector<RecvResult<int>>> receive_n(IntReceiver& rx, int n) {
  std::vector<RecvResult<int>> results;
  for (int i = 0; i < n; ++i) results.push_back(co_await rx.recv());
  co_return results;
}

asio::awaitable<RecvResult<int>> receive_one(IntReceiver& rx) { co_return co_await rx.recv(); }

asio::awaitable<RecvResult<int>> receive_one_until(IntReceiver& rx, CancellationToken stop) {
  co_return co_await rx.recv(std::move(stop));
}

// The value, and whether it arrived on `executor`.
template <class Executor>
asio::awaitable<std::pair<RecvResult<int>, bool>> receive_on(IntReceiver& rx,
                                                             std::atomic<bool>& waiting,
                                                             Executor executor) {
  // Set before recv(), so the polling thread only knows the coroutine has started, not that it has
  // parked. A send may therefore land before or after the park.
  waiting = true;
  auto received = co_await rx.recv();
  // This checks that the receive resumed on the given executor, that is, on the strand.
  co_return std::pair{received, executor.running_in_this_thread()};
}

// The receiver is taken by value so the coroutine frame owns it. Destroying the frame destroys the
// receiver and unsubscribes it.
asio::awaitable<RecvResult<int>> receive_with_own_receiver(IntReceiver rx) {
  co_return co_await rx.recv();
}

// The range is inclusive, so values(45, 300) yields 256 entries.
std::vector<RecvResult<int>> values(int first, int last) {
  std::vector<RecvResult<int>> out;
  for (int v = first; v <= last; ++v) out.emplace_back(v);
  return out;
}

// Runs `io` on a thread of its own until stop() or destruction.
class IoThread {
 public:
  // thread_ is declared after io and work_, so both exist before the thread starts io.run(). The
  // guard keeps run() from returning while no handlers are queued.
  IoThread() : thread_([this] { io.run(); }) {}
  ~IoThread() { stop(); }
  void stop() {
    // Dropping the guard lets run() return once the queued work is finished; only then is the
    // thread joined.
    work_.reset();
    if (thread_.joinable()) thread_.join();
  }

  asio::io_context io;

 private:
  // Held in an optional so that stop() can release the guard.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{
      io.get_executor()};
  std::thread thread_;
};

template <class T>
T get_within(std::future<T>& future, std::chrono::seconds limit = 10s) {
  // Aborting after the failure is recorded turns a lost wake-up into a failed run instead of a
  // hang.
  if (future.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "wait did not complete";
    std::abort();  // a hung wait would otherwise hang the whole test program
  }
  return future.get();
}

// With capacity 256 and 300 sends, values 1..44 are overwritten and 45..300 are held. Both
// receivers start at 0 and see Lagged{44} first.
TEST(Broadcast, ReceiverThatFellBehindLearnsHowManyItLostAndGoesOnWithTheOldestHeld) {
  IntChannel tx(256);
  auto polled = tx.subscribe();
  auto awaited = tx.subscribe();
  for (int v = 1; v <= 300; ++v) ASSERT_TRUE(tx.send(v).ok());

  EXPECT_EQ(polled.try_recv(), TryRecvResult<int>(Lagged{44}));
  for (int v = 45; v <= 300; ++v) ASSERT_EQ(polled.try_recv(), TryRecvResult<int>(v));
  EXPECT_EQ(polled.try_recv(), TryRecvResult<int>(Empty{}));

  asio::io_context io;
  auto expected = values(45, 300);
  expected.insert(expected.begin(), Lagged{44});
  // 257 results: one Lagged entry, then the 256 held values.
  EXPECT_EQ(run_to_end(io, receive_n(awaited, 257)), expected);
}

TEST(Broadcast, LagCountsOnlyWhatWasOverwrittenSinceTheLastRead) {
  IntChannel tx(4);
  auto rx = tx.subscribe();
  for (int v = 1; v <= 3; ++v) ASSERT_TRUE(tx.send(v).ok());
  ASSERT_EQ(rx.try_recv(), TryRecvResult<int>(1));
  // After reading 1 the position is 1; nine sends with capacity 4 leave 6..9 held, so the unread
  // values 2..5 give Lagged{4}.
  for (int v = 4; v <= 9; ++v) ASSERT_TRUE(tx.send(v).ok());  // holds 6..9; 2..5 unread and lost

  EXPECT_EQ(rx.try_recv(), TryRecvResult<int>(Lagged{4}));
  for (int v = 6; v <= 9; ++v) EXPECT_EQ(rx.try_recv(), TryRecvResult<int>(v));
  EXPECT_EQ(rx.try_recv(), TryRecvResult<int>(Empty{}));
}

// Everything ready in one take: a lag first, then the oldest values held, at most as many as asked
// for; the end of a closed channel once nothing is left.
TEST(Broadcast, TakeReadyTakesWhatIsReadyAfterItsLagUpToTheLimit) {
  // Kept in an optional so that reset() destroys the only sender and closes the channel.
  auto tx = std::make_optional<IntChannel>(4);
  auto rx = tx->subscribe();
  for (int v = 1; v <= 7; ++v) ASSERT_TRUE(tx->send(v).ok());  // holds 4..7

  std::vector<int> out;
  // Seven sent into capacity 4 holds 4..7, so 1..3 are skipped. The limit of 3 then stops after 4,
  // 5, 6.
  Taken taken = rx.take_ready(out, 3);
  EXPECT_EQ(taken.skipped, 3u);
  EXPECT_FALSE(taken.closed);
  EXPECT_EQ(out, (std::vector<int>{4, 5, 6}));

  ASSERT_TRUE(tx->send(8).ok());
  tx.reset();
  out.clear();
  // After 8 is sent, 5..8 are held, but the receiver already sits past 6. It gets 7 and 8 with no
  // lag, and closed because the sender is gone.
  taken = rx.take_ready(out, 10);
  EXPECT_EQ(taken.skipped, 0u);
  EXPECT_TRUE(taken.closed);
  EXPECT_EQ(out, (std::vector<int>{7, 8}));
}

TEST(Broadcast, SkipReadyPassesOverWhatWasSentWithoutALag) {
  IntChannel tx(4);
  auto rx = tx.subscribe();
  for (int v = 1; v <= 9; ++v) ASSERT_TRUE(tx.send(v).ok());
  // This moves the position up to everything sent without reporting the nine values as lost; later
  // sends are read normally.
  rx.skip_ready();
  EXPECT_EQ(rx.try_recv(), TryRecvResult<int>(Empty{}));
  ASSERT_TRUE(tx.send(10).ok());
  EXPECT_EQ(rx.try_recv(), TryRecvResult<int>(10));
}

TEST(Broadcast, SubscribedAtAnotherReceiversPositionReadsOnFromThereIndependently) {
  IntChannel tx(4);
  auto rx = tx.subscribe();
  ASSERT_TRUE(tx.send(1).ok());
  // Positions count values from the channel's start, so sent() minus a position is the unread
  // count. Here the copy starts at 0 and has one unread value.
  auto copy = tx.subscribe_at(rx.position());
  EXPECT_EQ(tx.sent() - copy.position(), 1u);
  EXPECT_EQ(copy.position(), 0u);
  ASSERT_TRUE(tx.send(2).ok());
  EXPECT_EQ(rx.try_recv(), TryRecvResult<int>(1));
  EXPECT_EQ(tx.sent() - rx.position(), 1u);
  EXPECT_EQ(rx.position(), 1u);
  EXPECT_EQ(tx.sent() - copy.position(), 2u);
  // The original gone, the copy still counts as a receiver: sends succeed and it reads them all.
  { auto gone = std::move(rx); }
  // The copy still sits at 0 after six sends into capacity 4, which hold 3..6. Values 1 and 2 are
  // lost, hence Lagged{2}, and reading 3 moves it to 3.
  for (int v = 3; v <= 6; ++v) ASSERT_TRUE(tx.send(v).ok());
  EXPECT_EQ(tx.sent() - copy.position(), 6u);  // two of them lost
  EXPECT_EQ(copy.try_recv(), TryRecvResult<int>(Lagged{2}));
  EXPECT_EQ(copy.try_recv(), TryRecvResult<int>(3));
  EXPECT_EQ(copy.position(), 3u);
}

// A number taken from sent() is a bookmark, not a receiver: sends made while nobody reads report
// it, and a receiver that subscribes at the bookmark later still reads what they sent, or learns
// how many of them it lost.
TEST(Broadcast, ValuesSentWithoutReceiverAreKeptForOneThatSubscribesAtAnEarlierNumber) {
  IntChannel tx(4);
  // mark is 0. The sends report failure since nobody reads them, yet the values stay held for a
  // receiver subscribing at the mark.
  const std::uint64_t mark = tx.sent();
  for (int v = 1; v <= 3; ++v) EXPECT_FALSE(tx.send(v).ok());
  auto late = tx.subscribe_at(mark);
  for (int v = 1; v <= 3; ++v) EXPECT_EQ(late.try_recv(), TryRecvResult<int>(v));
  EXPECT_EQ(late.try_recv(), TryRecvResult<int>(Empty{}));

  const std::uint64_t second_mark = tx.sent();
  // second_mark is 3 and sends reach 9, so the channel holds 6..9. Subscribing at 3 loses 4 and 5,
  // hence Lagged{2}.
  for (int v = 4; v <= 9; ++v) ASSERT_TRUE(tx.send(v).ok());
  auto too_late = tx.subscribe_at(second_mark);
  EXPECT_EQ(too_late.try_recv(), TryRecvResult<int>(Lagged{2}));
  EXPECT_EQ(too_late.try_recv(), TryRecvResult<int>(6));
}

// A doorbell is rung by every send, whether or not anyone reads, and closed with the last sender;
// it is no receiver, so the sends report that nobody reads them.
TEST(Broadcast, DoorbellIsRungOnEverySendAndClosedWithTheLastSender) {
  auto tx = std::make_optional<IntChannel>(4);
  // wait() yields true after a ring and false once the channel has closed. Two sends between waits
  // wake a single wait.
  auto bell = std::make_shared<Doorbell>();
  tx->ring_on_send(bell);
  asio::io_context io;
  auto wait_once = [&]() {
    auto woken = asio::co_spawn(io, bell->wait(), asio::use_future);
    io.restart();
    io.run();
    return woken.get();
  };
  EXPECT_FALSE(tx->send(1).ok());
  EXPECT_TRUE(wait_once());
  EXPECT_FALSE(tx->send(2).ok());
  EXPECT_FALSE(tx->send(3).ok());
  EXPECT_TRUE(wait_once());
  tx.reset();
  EXPECT_FALSE(wait_once());
}

TEST(Broadcast, EveryWaitingSubscriberReadsEveryValueInOrder) {
  IntChannel tx(16);
  std::vector<IntReceiver> receivers;
  for (int i = 0; i < 3; ++i) receivers.push_back(tx.subscribe());
  asio::io_context io;
  std::vector<std::future<std::vector<RecvResult<int>>>> results;
  for (auto& rx : receivers)
    results.push_back(asio::co_spawn(io, receive_n(rx, 10), asio::use_future));
  // poll() runs ready handlers without blocking, so each receiver has parked before any send.
  // restart() is called before the following run().
  io.poll();  // every reader is now parked on an empty channel

  for (int v = 1; v <= 10; ++v) ASSERT_TRUE(tx.send(v).ok());
  io.restart();
  io.run();

  for (auto& result : results) EXPECT_EQ(result.get(), values(1, 10));
}

TEST(Broadcast, SendWithoutReceiverFailsAndHandsTheValueBack) {
  Broadcast<std::shared_ptr<const std::string>> tx(4);
  auto event = std::make_shared<const std::string>("DeviceOnline");

  // The failed result's error holds the value that was not delivered.
  auto unsent = tx.send(event);
  ASSERT_FALSE(unsent.ok());
  EXPECT_EQ(unsent.error(), event);

  {
    auto rx = tx.subscribe();
    // A moved-to receiver still counts; once both are destroyed at the end of the block no
    // receiver remains.
    auto moved = std::move(rx);
    EXPECT_TRUE(tx.send(event).ok());
  }
  EXPECT_FALSE(tx.send(event).ok()) << "only dropped receivers remain";
}

TEST(Broadcast, SubscriberSeesOnlyValuesSentAfterItSubscribed) {
  IntChannel tx(8);
  auto early = tx.subscribe();
  ASSERT_TRUE(tx.send(1).ok());
  ASSERT_TRUE(tx.send(2).ok());
  auto late = tx.subscribe();
  EXPECT_EQ(late.try_recv(), TryRecvResult<int>(Empty{}));
  ASSERT_TRUE(tx.send(3).ok());

  EXPECT_EQ(late.try_recv(), TryRecvResult<int>(3));
  EXPECT_EQ(late.try_recv(), TryRecvResult<int>(Empty{}));
  for (int v = 1; v <= 3; ++v) EXPECT_EQ(early.try_recv(), TryRecvResult<int>(v));
}

TEST(Broadcast, ClosesWhenItsLastSenderIsGoneAfterTheHeldValuesAreRead) {
  std::optional<IntChannel> tx(std::in_place, 8);
  auto polled = tx->subscribe();
  auto awaited = tx->subscribe();
  {
    // Copying the channel object adds a sender for the same channel; it is destroyed at the end of
    // the block while tx stays open.
    IntChannel second = *tx;
    ASSERT_TRUE(second.send(1).ok());
  }
  ASSERT_TRUE(tx->send(2).ok()) << "one sender of two gone: still open";
  IntChannel moved = std::move(*tx);
  tx.reset();
  // Assigning a new channel releases the original's last sender. Its receivers then read 1 and 2,
  // then Closed on every further read.
  moved = IntChannel(1);  // the last sender now belongs to another channel

  EXPECT_EQ(polled.try_recv(), TryRecvResult<int>(1));
  EXPECT_EQ(polled.try_recv(), TryRecvResult<int>(2));
  EXPECT_EQ(polled.try_recv(), TryRecvResult<int>(Closed{}));
  EXPECT_EQ(polled.try_recv(), TryRecvResult<int>(Closed{}));
  asio::io_context io;
  EXPECT_EQ(run_to_end(io, receive_n(awaited, 4)),
            (std::vector<RecvResult<int>>{1, 2, Closed{}, Closed{}}));
}

TEST(Broadcast, WaitingReceiverIsWokenWithClosedWhenTheLastSenderGoesOnAnotherThread) {
  std::optional<IntChannel> tx(std::in_place, 8);
  auto rx = tx->subscribe();
  IoThread worker;
  auto result = asio::co_spawn(worker.io, receive_one(rx), asio::use_future);
  // The sleep makes parking likely before the close, but the expectation holds in either order.
  std::this_thread::sleep_for(10ms);  // most often parked by now; either order must work
  std::thread([&] { tx.reset(); }).join();

  EXPECT_EQ(get_within(result), RecvResult<int>(Closed{}));
}

TEST(Broadcast, WaitingReceiverIsWokenBySendFromAnotherThreadOnItsOwnExecutor) {
  IntChannel tx(4);
  auto rx = tx.subscribe();
  IoThread worker;
  auto strand = asio::make_strand(worker.io);
  // Repeated so that the send lands both before and after the reader parks: no wake-up is lost.
  for (int i = 0; i < 500; ++i) {
    std::atomic<bool> waiting{false};
    auto result = asio::co_spawn(strand, receive_on(rx, waiting, strand), asio::use_future);
    while (!waiting) std::this_thread::yield();
    ASSERT_TRUE(tx.send(i).ok());

    auto [received, on_strand] = get_within(result);
    ASSERT_EQ(received, RecvResult<int>(i));
    ASSERT_TRUE(on_strand) << "completion ran outside the awaiting coroutine's executor";
  }
}

TEST(Broadcast, CancelledTokenEndsAWaitAndTheReceiverReadsOnAfterwards) {
  IntChannel tx(4);
  auto rx = tx.subscribe();
  IoThread worker;
  CancellationToken stop;
  auto result = asio::co_spawn(worker.io, receive_one_until(rx, stop), asio::use_future);
  std::this_thread::sleep_for(10ms);
  // Cancelling from another thread ends the parked wait with Cancelled. The receiver keeps its
  // position, so the later 7 is read.
  std::thread([&] { stop.cancel(); }).join();
  EXPECT_EQ(get_within(result), RecvResult<int>(Cancelled{}));

  ASSERT_TRUE(tx.send(7).ok());
  auto next =
      asio::co_spawn(worker.io, receive_one_until(rx, CancellationToken()), asio::use_future);
  EXPECT_EQ(get_within(next), RecvResult<int>(7));
}

TEST(Broadcast, AlreadyCancelledTokenWinsOverAWaitingValueWithoutConsumingIt) {
  IntChannel tx(4);
  auto rx = tx.subscribe();
  ASSERT_TRUE(tx.send(5).ok());
  CancellationToken stop;
  stop.cancel();
  asio::io_context io;

  // A token already cancelled beats the held value 5, which the next plain receive still gets.
  EXPECT_EQ(run_to_end(io, receive_one_until(rx, stop)), RecvResult<int>(Cancelled{}));
  EXPECT_EQ(run_to_end(io, receive_one(rx)), RecvResult<int>(5));
}

TEST(Broadcast, CancellationRacingASendLosesNoValue) {
  IntChannel tx(64);
  auto rx = tx.subscribe();
  IoThread worker;
  int received = 0;
  constexpr int kRounds = 300;
  // Capacity 64 keeps one value per round from ever lagging. Whichever of send and cancel wins,
  // the value is read exactly once: by the wait, or by the try_recv below.
  for (int i = 0; i < kRounds; ++i) {
    CancellationToken stop;
    auto result = asio::co_spawn(worker.io, receive_one_until(rx, stop), asio::use_future);
    std::thread sender([&] { ASSERT_TRUE(tx.send(i).ok()); });
    std::thread canceller([&] { stop.cancel(); });
    sender.join();
    canceller.join();
    auto outcome = get_within(result);
    if (std::holds_alternative<Cancelled>(outcome)) {
      // The value stayed in the channel for the next read.
      ASSERT_EQ(rx.try_recv(), TryRecvResult<int>(i));
    } else {
      ASSERT_EQ(outcome, RecvResult<int>(i));
    }
    ++received;
    ASSERT_EQ(rx.try_recv(), TryRecvResult<int>(Empty{}));
  }
  EXPECT_EQ(received, kRounds);
}

TEST(Broadcast, DestroyedReceiverUnsubscribesAndEndsItsPendingWaitAsCancelled) {
  IntChannel tx(4);
  std::optional<IntReceiver> rx = tx.subscribe();
  asio::io_context io;
  auto result = asio::co_spawn(io, receive_one(*rx), asio::use_future);
  io.poll();  // parked

  // Destroying the receiver ends its parked wait as Cancelled and unsubscribes it, so the next
  // send finds no receiver.
  rx.reset();
  io.restart();
  io.run();
  EXPECT_EQ(result.get(), RecvResult<int>(Cancelled{}));
  EXPECT_FALSE(tx.send(1).ok());
}

TEST(Broadcast, WaitLeftPendingWhenItsContextIsDestroyedIsDroppedWithItsReceiver) {
  IntChannel tx(4);
  {
    asio::io_context io;
    // The coroutine owns its receiver. Destroying the context with the wait parked destroys the
    // frame and the receiver, and never calls this handler.
    asio::co_spawn(io, receive_with_own_receiver(tx.subscribe()),
                   [](const std::exception_ptr&, const RecvResult<int>&) {
                     ADD_FAILURE() << "a wait on a destroyed context must not complete";
                   });
    io.poll();  // parked, holding the context's work
    EXPECT_FALSE(io.stopped()) << "a parked wait counts as outstanding work";
  }
  EXPECT_FALSE(tx.send(1).ok()) << "the abandoned coroutine's receiver is gone";
}

// The constructor throws std::invalid_argument for capacity 0.
TEST(Broadcast, ZeroCapacityIsRefused) { EXPECT_THROW(IntChannel(0), std::invalid_argument); }

// Values are publisher << 32 | sequence number, from 0.
struct Tally {
  std::uint64_t received = 0;
  std::uint64_t skipped = 0;
  bool in_order = true;
};

asio::awaitable<Tally> tally(Broadcast<std::uint64_t>::Receiver rx, int publishers) {
  Tally tally;
  // Starting each publisher at -1 lets sequence 0 count as in order. Any later sequence not above
  // the previous one marks the tally out of order.
  std::vector<std::int64_t> last(static_cast<std::size_t>(publishers), -1);
  for (;;) {
    auto result = co_await rx.recv();
    if (auto* value = std::get_if<std::uint64_t>(&result)) {
      ++tally.received;
      auto& previous = last[*value >> 32];
      auto seq = static_cast<std::int64_t>(*value & 0xffffffffU);
      if (seq <= previous) tally.in_order = false;
      previous = seq;
    } else if (auto* lagged = std::get_if<Lagged>(&result)) {
      tally.skipped += lagged->skipped;
    } else {
      // Any other result ends the loop, which is Closed once the publishers are gone.
      break;
    }
  }
  co_return tally;
}

TEST(BroadcastConcurrency, ConcurrentPublishersAndSubscribersEachSeeEveryValueOrLearnOfTheLoss) {
  constexpr int kPublishers = 4;
  constexpr std::uint64_t kSends = 10'000;
  constexpr int kSubscribers = 8;
  asio::io_context io;
  std::vector<std::future<Tally>> tallies;
  std::vector<std::thread> workers;
  std::vector<std::thread> publishers;
  {
    // Each publisher thread captures its own copy of tx. Once this block's tx is destroyed, the
    // channel closes only when the last publisher thread finishes.
    Broadcast<std::uint64_t> tx(256);
    for (int s = 0; s < kSubscribers; ++s) {
      tallies.push_back(asio::co_spawn(io, tally(tx.subscribe(), kPublishers), asio::use_future));
    }
    // No work guard is used, so each worker's run() returns once every tally coroutine has ended
    // on Closed.
    for (int w = 0; w < 4; ++w) workers.emplace_back([&io] { io.run(); });
    for (int p = 0; p < kPublishers; ++p) {
      publishers.emplace_back([tx, p] {
        for (std::uint64_t seq = 0; seq < kSends; ++seq) {
          ASSERT_TRUE(tx.send(static_cast<std::uint64_t>(p) << 32 | seq).ok());
          // Pausing every eighth send lets subscribers drain and park, so both the lag path and
          // the wake-up path are exercised.
          if (seq % 8 == 0) std::this_thread::sleep_for(20us);  // subscribers catch up and park too
        }
      });
    }
  }
  for (auto& t : publishers) t.join();
  for (auto& t : workers) t.join();  // every subscriber ends on Closed once the publishers are gone

  for (auto& future : tallies) {
    Tally t = future.get();
    EXPECT_TRUE(t.in_order);
    // Each subscriber must account for all 4 × 10,000 = 40,000 sends, either as received or as
    // counted in a Lagged.
    EXPECT_EQ(t.received + t.skipped, kPublishers * kSends);
  }
}

}  // namespace
}  // namespace vlz::util
