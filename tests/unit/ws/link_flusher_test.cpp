// The flusher keeps nothing armed for clients that have gone: however its last link ends, the hot
// context runs out of work at once instead of waiting for the next look for silent clients.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/asio.hpp"
#include "wire/event_channel.hpp"
#include "ws/client_link.hpp"
#include "ws/link_flusher.hpp"

namespace vlz::test {
namespace {

using namespace std::chrono_literals;

// Longer than the period of the looks for silent clients, so that the look is armed for its
// whole period while a link is attached.
constexpr auto kUnacknowledgedLimit = 60s;
// Less than that period: a look left armed keeps the context busy past it.
constexpr auto kMostWait = 4s;

TEST(LinkFlusher, TheHotContextRunsOutOfWorkOnceTheLastLinkHasEnded) {
  struct Case {
    std::string name;
    // Ends the link; `client` is the other end of its connection.
    std::function<void(ws::ClientLink& link, asio::ip::tcp::socket& client)> end;
  };
  const std::string text = "frame";
  const std::vector<Case> cases = {
      {"the client's side ended", [](ws::ClientLink& link, asio::ip::tcp::socket&) { link.detach(); }},
      {"a write failed on a reset connection",
       [&](ws::ClientLink& link, asio::ip::tcp::socket& client) {
         client.set_option(asio::socket_base::linger(true, 0));
         client.close();
         // The first write may still go before the reset arrives; a later one fails.
         for (int i = 0; i < 3; ++i) {
           auto done = asio::bind_executor(client.get_executor(), [](boost::system::error_code, std::size_t) {});
           link.write({asio::buffer(text)}, ws::ClientLink::WriteDone(done), false);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context hot(1);
    asio::ip::tcp::acceptor acceptor(hot, {asio::ip::make_address_v4("127.0.0.1"), 0});
    asio::ip::tcp::socket client(hot);
    client.connect(acceptor.local_endpoint());
    asio::ip::tcp::socket served = acceptor.accept();
    acceptor.close();

    auto events = std::make_shared<wire::EventChannel>();
    auto flusher = std::make_shared<ws::LinkFlusher>(hot.get_executor(), nullptr, events, kUnacknowledgedLimit);
    auto link = ws::ClientLink::open(flusher->executor(), served.native_handle(), 1);
    ASSERT_TRUE(link.ok());
    served.close();
    std::optional<std::uint64_t> forwarded;
    (*link)->on_end(ws::ClientLink::Ended(asio::bind_executor(hot, [&](std::uint64_t n) { forwarded = n; })));
    flusher->attach(*link, events->subscribe());
    (*link)->forward();
    hot.poll();
    ASSERT_FALSE(hot.stopped()) << "the link has not joined the flushes";

    c.end(**link, client);
    hot.run_for(kMostWait);
    EXPECT_TRUE(hot.stopped()) << "still busy after " << std::chrono::duration<double>(kMostWait).count() << " s";
    EXPECT_TRUE(forwarded.has_value()) << "the link has not ended";
  }
}

}  // namespace
}  // namespace vlz::test
