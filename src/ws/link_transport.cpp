/*
 * Strips the Server header lines from the held handshake answer before sending it on the TCP
 * stream, and routes Beast's teardown to that stream.
 */
#include "ws/link_transport.hpp"

#include <boost/beast/core/string.hpp>

namespace vlz::ws {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool is_server_line(std::string_view line) {
  const auto colon = line.find(':');
  // The name before the first colon is matched without regard to case, so a line such as "server:
  // x" is dropped too.
  return colon != std::string_view::npos &&
         boost::beast::iequals(boost::beast::string_view(line.data(), colon), "Server");
}

}  // namespace

std::string without_server_header(std::string_view answer) {
  std::string kept;
  kept.reserve(answer.size());
  // The status line, then header lines up to the empty line that ends the block.
  std::size_t at = answer.find(kLineEnd);
  // Without a line end there is no status line to keep, so the answer goes out unchanged.
  if (at == std::string_view::npos) return std::string(answer);
  at += kLineEnd.size();
  kept.append(answer.substr(0, at));
  while (at < answer.size()) {
    const auto end = answer.find(kLineEnd, at);
    // An empty line (end == at) ends the header block; that line and any body after it are
    // appended whole below, as is a last line with no line end.
    if (end == std::string_view::npos || end == at) break;
    const std::string_view line = answer.substr(at, end + kLineEnd.size() - at);
    if (!is_server_line(line)) kept.append(line);
    at = end + kLineEnd.size();
  }
  kept.append(answer.substr(at));
  return kept;
}

asio::awaitable<boost::system::error_code> LinkTransport::release_answer() {
  holding_ = false;
  const std::string answer = without_server_header(held_);
  held_ = std::string();
  boost::system::error_code ec;
  co_await asio::async_write(next_, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

void teardown(boost::beast::role_type role, LinkTransport& stream, boost::system::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

}  // namespace vlz::ws
