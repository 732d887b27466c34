#include "http/rest_handlers.hpp"

#include "http/responses.hpp"
#include "log/log.hpp"
#include "net/interface_record.hpp"
#include "wire/state_json.hpp"

namespace vlz::http {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::web";

}  // namespace

Response handle_get_devices(const state::AppState& state, std::string_view client) {
  const auto devices = state.list_devices();
  VLZ_DEBUG_PER_SOURCE(client, kTarget, "REST: GET /api/devices", {"count", devices.size()});
  return json_response(wire::device_list_text(devices));
}

Response handle_get_interfaces(const state::AppState& state, std::string_view client) {
  const auto interfaces = state.list_interfaces();
  VLZ_DEBUG_PER_SOURCE(client, kTarget, "REST: GET /api/interfaces", {"count", interfaces.size()});
  std::string body;
  net::interface_list_json(body, interfaces);
  return json_response(std::move(body));
}

Response handle_get_state(const state::AppState& state, std::string_view client) {
  VLZ_DEBUG_PER_SOURCE(client, kTarget, "REST: GET /api/state");
  return json_response(wire::snapshot_text(state.take_snapshot()));
}

asio::awaitable<Response> handle_activate_interface(state::AppState& state, std::string name, std::string client) {
  // The name comes from the URL: the log outputs escape every control character in the message
  // and the field, so it can neither drive the terminal nor split a log line.
  VLZ_INFO_PER_SOURCE(client, kTarget, "REST: POST /api/interfaces/" + name + "/activate", {"interface", name});
  const auto switched = co_await state.request_switch(std::move(name), std::move(client));
  if (!switched) co_return text_response(beast_http::status::internal_server_error, switched.error());
  co_return json_response("\"ok\"");
}

}  // namespace vlz::http
