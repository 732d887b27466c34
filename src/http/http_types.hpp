#pragma once
// The HTTP messages of the web server. A request is read whole (its body too, within the
// connection's limits); an answer either owns its body or points into the embedded file table.
#include <string_view>
#include <variant>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/string_body.hpp>

namespace vlz {
// Beast's HTTP layer, under a name apart from the server's own namespace.
namespace beast_http = boost::beast::http;
}  // namespace vlz

namespace vlz::http {

using Request = beast_http::request<beast_http::string_body>;
using Response = beast_http::response<beast_http::string_body>;

// An answer whose body is bytes of the embedded file table, sent without a copy.
using AssetResponse = beast_http::response<beast_http::span_body<const char>>;

// The router's decision for one request: an answer to write, or the hand-over of the connection
// to the WebSocket side.
struct UpgradeToWebSocket {};
using Routed = std::variant<Response, AssetResponse, UpgradeToWebSocket>;

// Beast 1.74 speaks boost::string_view.
inline boost::beast::string_view to_beast(std::string_view s) { return {s.data(), s.size()}; }
inline std::string_view from_beast(boost::beast::string_view s) { return {s.data(), s.size()}; }

}  // namespace vlz::http
