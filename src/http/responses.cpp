#include "http/responses.hpp"

namespace vlz::web {

Response json_response(std::string body) {
  Response response(http::status::ok, 11);
  response.set(http::field::content_type, to_beast(kJsonType));
  response.body() = std::move(body);
  return response;
}

Response text_response(http::status status, std::string body) {
  Response response(status, 11);
  response.set(http::field::content_type, to_beast(kPlainTextType));
  response.body() = std::move(body);
  return response;
}

Response method_not_allowed(std::string_view allow) {
  Response response(http::status::method_not_allowed, 11);
  response.set(http::field::allow, to_beast(allow));
  return response;
}

}  // namespace vlz::web
