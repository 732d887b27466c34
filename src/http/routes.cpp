/*
 * Maps a request path to a route by exact string comparison, finding the activation route by its
 * prefix and suffix, and gives each route its method set and 405 Allow value. request_path reduces
 * a raw target to the path before matching.
 */
#include "http/routes.hpp"

namespace vlz::http {
namespace {

constexpr std::string_view kActivatePrefix = "/api/interfaces/";
constexpr std::string_view kActivateSuffix = "/activate";

}  // namespace

RouteMatch match_route(std::string_view path) {
  if (path == "/api/interfaces") return {Route::Interfaces, {}};
  if (path == "/api/devices") return {Route::Devices, {}};
  if (path == "/api/state") return {Route::State, {}};
  if (path == "/ws") return {Route::WebSocket, {}};
  // The strict > leaves at least one byte between prefix and suffix; "/api/interfaces/activate" is
  // too short and falls through, while "/api/interfaces/eth0/activate" yields "eth0".
  if (path.size() > kActivatePrefix.size() + kActivateSuffix.size() && path.starts_with(kActivatePrefix) &&
      path.ends_with(kActivateSuffix)) {
    const std::string_view name =
        path.substr(kActivatePrefix.size(), path.size() - kActivatePrefix.size() - kActivateSuffix.size());
    // A name holding '/', as in "/api/interfaces/a/b/activate", falls through to Fallback; an
    // encoded "%2F" stays in the name and is decoded later.
    if (name.find('/') == std::string_view::npos) return {Route::ActivateInterface, name};
  }
  return {Route::Fallback, {}};
}

std::string_view allowed_methods(Route route) {
  return route == Route::ActivateInterface ? std::string_view("POST") : std::string_view("GET,HEAD");
}

bool accepts_method(Route route, std::string_view method) {
  if (route == Route::ActivateInterface) return method == "POST";
  return method == "GET" || method == "HEAD";
}

std::string_view request_path(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  // An origin-form target is returned as it is; a target with neither a leading '/' nor "://",
  // such as "*", is returned unchanged below.
  if (path.starts_with('/')) return path;
  const auto scheme_end = path.find("://");
  if (scheme_end == std::string_view::npos) return path;
  const auto path_start = path.find('/', scheme_end + 3);
  return path_start == std::string_view::npos ? std::string_view("/") : path.substr(path_start);
}

}  // namespace vlz::http
