#pragma once
// The plain answers of the web server's own. Pure functions; any thread.
#include <string>
#include <string_view>

#include "http/http_types.hpp"

namespace vlz::http {

inline constexpr std::string_view kJsonType = "application/json";
inline constexpr std::string_view kPlainTextType = "text/plain; charset=utf-8";

// 200 with compact JSON.
Response json_response(std::string body);
// The given status with a failure text as the whole body, without a line end.
Response text_response(beast_http::status status, std::string body);
// 405 with an empty body and the route's methods in the Allow header.
Response method_not_allowed(std::string_view allow);

}  // namespace vlz::http
