/*
 * Turns resolve_asset's answer into an HTTP/1.1 response: either 404 with a fixed text, or 200
 * with the asset's bytes and the answer's content type.
 */
#include "http/asset_handler.hpp"

namespace vlz::http {

AssetResponse serve_frontend_asset(AssetTable table, std::string_view target) {
  static constexpr std::string_view kNotFound = "Frontend assets not found";
  const AssetAnswer answer = resolve_asset(table, target);
  AssetResponse response;
  // 11 is Beast's number for HTTP/1.1.
  response.version(11);
  if (answer.kind == AssetAnswer::Kind::NotFound) {
    response.result(beast_http::status::not_found);
    response.body() = {kNotFound.data(), kNotFound.size()};
    return response;
  }
  response.result(beast_http::status::ok);
  response.set(beast_http::field::content_type, to_beast(answer.content_type));
  response.body() = {answer.asset->content.data(), answer.asset->content.size()};
  return response;
}

}  // namespace vlz::http
