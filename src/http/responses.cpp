/*
 * Builds the server's own small answers as HTTP/1.1 string-body responses with a Content-Type or
 * Allow header. The connection sets the version and keep-alive again when it writes them.
 */
#include "http/responses.hpp"

namespace vlz::http {

Response json_response(std::string body) {
  Response response(beast_http::status::ok, 11);
  response.set(beast_http::field::content_type, to_beast(kJsonType));
  response.body() = std::move(body);
  return response;
}

Response text_response(beast_http::status status, std::string body) {
  Response response(status, 11);
  response.set(beast_http::field::content_type, to_beast(kPlainTextType));
  response.body() = std::move(body);
  return response;
}

// No Content-Type is set because the body stays empty.
Response method_not_allowed(std::string_view allow) {
  Response response(beast_http::status::method_not_allowed, 11);
  response.set(beast_http::field::allow, to_beast(allow));
  return response;
}

}  // namespace vlz::http
