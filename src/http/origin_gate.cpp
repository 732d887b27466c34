/*
 * Turns a rejected origin into a 403 answer. It reads the first Origin and Host headers in place,
 * lets judge_origin decide, and logs each rejection with its request path before answering.
 */
#include "http/origin_gate.hpp"

#include "http/origin_check.hpp"
#include "http/responses.hpp"
#include "http/routes.hpp"
#include "log/log.hpp"

namespace vlz::http {
namespace {

// The first header of this name, compared in place.
std::optional<std::string_view> first_header(const Request& request, beast_http::field name) {
  // Only the first header of the name counts; a repeated Origin after it plays no part in the
  // verdict.
  const auto it = request.find(name);
  if (it == request.end()) return std::nullopt;
  return from_beast(it->value());
}

}  // namespace

std::optional<Response> check_origin(const Request& request, std::string_view client,
                                     std::string_view machine_name) {
  const auto origin = first_header(request, beast_http::field::origin);
  const auto host = first_header(request, beast_http::field::host);
  if (judge_origin(origin, host, machine_name) == OriginVerdict::Pass) return std::nullopt;

  // *origin is always set here, because judge_origin passes every request that has no Origin
  // header.
  VLZ_WARN_PER_SOURCE(client, "vl_zaderivezu::web", "Rejected cross-origin request", {"origin", *origin},
                      {"path", request_path(from_beast(request.target()))});
  return text_response(beast_http::status::forbidden, "cross-origin request rejected");
}

}  // namespace vlz::http
