#pragma once
// The four REST endpoints: each calls one operation of the state or the interface list, logs one
// event and answers JSON, or the failure text as plain text. `client` is the address of the
// client that asked, whose events share one rate limit per endpoint. Any worker thread; no lock of
// their own.
#include <string>
#include <string_view>

#include "http/http_types.hpp"
#include "state/app_state.hpp"
#include "util/asio.hpp"

namespace vlz::http {

// GET /api/devices: the registry's devices as a JSON array.
Response handle_get_devices(const state::AppState& state, std::string_view client);
// GET /api/interfaces: the host's interfaces as a JSON array.
Response handle_get_interfaces(const state::AppState& state, std::string_view client);
// GET /api/state: devices, interfaces and the active interface in one object.
Response handle_get_state(const state::AppState& state, std::string_view client);
// POST /api/interfaces/:name/activate with the percent-decoded name: the JSON string "ok" once the
// switch that carried the request has taken effect, or 500 with the switch's failure text.
asio::awaitable<Response> handle_activate_interface(state::AppState& state, std::string name, std::string client);

}  // namespace vlz::http
