/*
 * Tests the mDNS building blocks without any stack: the event queue a browse is read from, the
 * cleaning of network text into valid UTF-8, and the checking and splitting of a service record's
 * parts. A coroutine on an io_context reads the queue, and the test polls that context, so each
 * poll shows what a reader would have received so far.
 */
#include <gtest/gtest.h>

#include "discovery/event_text.hpp"
#include "discovery/mdns.hpp"

namespace vlz::test {
namespace {

using discovery::MdnsEvent;
using discovery::MdnsEventQueue;

TEST(MdnsEventQueue, DeliversInOrderAndEndsWhenClosed) {
  asio::io_context io;
  auto queue = std::make_shared<MdnsEventQueue>();
  std::vector<std::string> seen;
  bool ended = false;
  auto consume = [](std::shared_ptr<MdnsEventQueue> q, std::vector<std::string>& out,
                    bool& done) -> asio::awaitable<void> {
    while (auto event = co_await q->next()) out.push_back(std::get<discovery::ServiceFound>(*event).full_name);
    done = true;
  };
  // Pushed before the reader starts, the event waits in the queue.
  queue->push(discovery::ServiceFound{"t", "a"});
  asio::co_spawn(io, consume(queue, seen, ended), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  // poll runs the reader until it waits on an empty queue, having taken a.
  io.poll();
  EXPECT_EQ(seen, std::vector<std::string>{"a"});

  // Pushed while the consumer waits.
  queue->push(discovery::ServiceFound{"t", "b"});
  queue->push(discovery::ServiceFound{"t", "c"});
  // poll returned once it ran out of ready work, which leaves the io_context stopped; restart is
  // needed before it will run handlers again.
  io.restart();
  io.poll();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(ended);

  queue->close();
  // A push after close is dropped, and the waiting reader gets an empty result and leaves its
  // loop.
  queue->push(discovery::ServiceFound{"t", "d"});
  io.restart();
  io.poll();
  EXPECT_TRUE(ended);
  EXPECT_EQ(seen.size(), 3u);
}

TEST(MdnsEventQueue, ClosingDropsWhatWasNotRead) {
  asio::io_context io;
  MdnsEventQueue queue;
  queue.push(discovery::SearchStarted{"x"});
  queue.close();
  // The outer optional tells whether next returned at all, the inner one whether it carried an
  // event.
  std::optional<std::optional<MdnsEvent>> got;
  auto read = [](MdnsEventQueue& q, std::optional<std::optional<MdnsEvent>>& out) -> asio::awaitable<void> {
    out = co_await q.next();
  };
  asio::co_spawn(io, read(queue, got), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.poll();
  ASSERT_TRUE(got);
  // The event pushed before close is never delivered: the reader sees the end at once.
  EXPECT_FALSE(*got);
}

TEST(MdnsEventText, EveryNetworkTextBecomesValidUtf8) {
  const std::string bad = "a\xc3(b\xff";
  // Each malformed byte sequence in bad becomes the three-byte replacement character in good, and
  // the valid bytes around it stay as they were.
  const std::string good = "a\xEF\xBF\xBD(b\xEF\xBF\xBD";
  const auto resolved = std::get<discovery::ServiceResolved>(
      discovery::with_valid_text(discovery::ServiceResolved{bad, bad, 1, {}, {bad, "ok=1"}}));
  EXPECT_EQ(resolved.full_name, good);
  EXPECT_EQ(resolved.host_name, good);
  EXPECT_EQ(resolved.txt, (std::vector<std::string>{good, "ok=1"}));
  const auto removed =
      std::get<discovery::ServiceRemoved>(discovery::with_valid_text(discovery::ServiceRemoved{bad, bad}));
  EXPECT_EQ(removed.service_type, good);
  EXPECT_EQ(removed.full_name, good);
  // Valid multi-byte text such as é is kept as it is.
  const auto found = std::get<discovery::ServiceFound>(discovery::with_valid_text(discovery::ServiceFound{bad, "é"}));
  EXPECT_EQ(found.service_type, good);
  EXPECT_EQ(found.full_name, "é");
}

TEST(ServiceRecord, PartsAreCheckedBeforeAnythingIsAnnounced) {
  // The full name joins the instance and the service type with a dot.
  const auto ok = discovery::make_service_record("_http._tcp.local.", "vl-zaderivezu", "vl-zaderivezu.local.",
                                                 "10.231.1.1", 8080, {});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->full_name(), "vl-zaderivezu._http._tcp.local.");
  EXPECT_EQ(ok->address.to_string(), "10.231.1.1");

  struct Case {
    const char* type;
    std::string instance;
    const char* host;
    const char* address;
    const char* error;
  };
  // Each case breaks one part: a service type without its trailing dot, without its leading
  // underscore, with _sctp as protocol or with an empty domain; an empty or 64-character instance;
  // a host outside local., with an empty label or with two labels; an address that is not a full
  // dotted IPv4.
  const Case cases[] = {
      {"_http._tcp.local", "x", "h.local.", "10.0.0.1", "invalid service type '_http._tcp.local'"},
      {"http._tcp.local.", "x", "h.local.", "10.0.0.1", "invalid service type 'http._tcp.local.'"},
      {"_http._sctp.local.", "x", "h.local.", "10.0.0.1", "invalid service type '_http._sctp.local.'"},
      {"_http._tcp..", "x", "h.local.", "10.0.0.1", "invalid service type '_http._tcp..'"},
      {"_http._tcp.local.", "", "h.local.", "10.0.0.1", "invalid instance name ''"},
      {"_http._tcp.local.", std::string(64, 'x'), "h.local.", "10.0.0.1", nullptr},
      {"_http._tcp.local.", "x", "h.example.", "10.0.0.1", "invalid host name 'h.example.'"},
      {"_http._tcp.local.", "x", ".local.", "10.0.0.1", "invalid host name '.local.'"},
      {"_http._tcp.local.", "x", "a.b.local.", "10.0.0.1", "invalid host name 'a.b.local.'"},
      {"_http._tcp.local.", "x", "h.local.", "10.0.0", "invalid IPv4 address '10.0.0'"},
      {"_http._tcp.local.", "x", "h.local.", "fe80::1", "invalid IPv4 address 'fe80::1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto r = discovery::make_service_record(c.type, c.instance, c.host, c.address, 1, {});
    ASSERT_FALSE(r);
    // A null error only requires the record to be refused, with no particular message.
    if (c.error) {
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST(ServiceRecord, ServiceTypeSplitsIntoTypeAndDomain) {
  // The domain loses its trailing dot, and the type keeps both underscore labels.
  const auto parts = discovery::split_service_type("_veltran._udp.local.");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->type, "_veltran._udp");
  EXPECT_EQ(parts->domain, "local");
}

}  // namespace
}  // namespace vlz::test
