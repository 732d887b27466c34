#pragma once
// The web server's route table as pure rules: which route a request path takes, which methods it
// answers, and the path parameter of the activation route. Pure functions; any thread.
#include <string_view>

namespace vlz::http {

enum class Route {
  Interfaces,         // GET /api/interfaces
  ActivateInterface,  // POST /api/interfaces/:name/activate
  Devices,            // GET /api/devices
  State,              // GET /api/state
  WebSocket,          // GET /ws
  Fallback,           // GET on every other path: the embedded front-end
};

struct RouteMatch {
  Route route;
  std::string_view name;  // the raw (still percent-encoded) :name segment of ActivateInterface
};

// Exact matching: letter case counts, no trailing-slash folding, the :name segment is one
// non-empty segment without "/".
RouteMatch match_route(std::string_view path);

// The value of the Allow header of a 405 answer: "GET,HEAD" for every GET route, "POST" for the
// activation route.
std::string_view allowed_methods(Route route);

// A GET route also answers HEAD. Method names are case-sensitive.
bool accepts_method(Route route, std::string_view method);

// The path of a request target: everything before the query; for an absolute-form target
// ("http://host/p?q") the path after the authority, "/" when it has none.
std::string_view request_path(std::string_view target);

}  // namespace vlz::http
