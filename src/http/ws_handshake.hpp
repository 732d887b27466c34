#pragma once
// The checks of a request for /ws before its connection is handed over to the WebSocket side.
// Pure; any thread.
#include <optional>

#include "http/http_types.hpp"

namespace vlz::http {

// The rejection to send when the request fails the WebSocket handshake checks (the HTTP
// connection then carries on as usual), or nullopt when it passes them.
std::optional<Response> check_ws_handshake(const Request& request);

}  // namespace vlz::http
