#pragma once
// The cross-origin check in front of every request: the REST routes, /ws, the front-end and the
// router's own 405 answers alike. Pure but for its log event; any thread.
#include <optional>
#include <string_view>

#include "http/http_types.hpp"

namespace vlz::http {

// nullopt when the request may go on to its route; otherwise the 403 "cross-origin request
// rejected" answer, after the WARN event with the Origin and the request path (rate-limited per
// `client` address). `machine_name` is this machine's host name.
std::optional<Response> check_origin(const Request& request, std::string_view client,
                                     std::string_view machine_name);

}  // namespace vlz::http
