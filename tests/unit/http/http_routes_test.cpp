// The route table as pure rules: exact path matching, the methods each route answers, the path of
// a request target and the percent-decoding of the :name segment.
#include <gtest/gtest.h>

#include <string>

#include "http/percent_decode.hpp"
#include "http/routes.hpp"

namespace vlz::http {
namespace {

// `name` is the raw segment, still percent-encoded; it is "" for every route other than the
// activation route.
struct MatchCase {
  const char* path;
  Route route;
  const char* name;
};

// A path matches only as written: case, a trailing or doubled slash, and escapes inside fixed
// segments all send it to the fallback. Only the :name segment varies, and it must be one
// non-empty segment. "activate/activate" therefore matches with the name "activate", while "a/b"
// does not match.
TEST(Routes, MatchPathsExactly) {
  const MatchCase cases[] = {
      {"/api/interfaces", Route::Interfaces, ""},
      {"/api/devices", Route::Devices, ""},
      {"/api/state", Route::State, ""},
      {"/ws", Route::WebSocket, ""},
      {"/api/interfaces/eth0/activate", Route::ActivateInterface, "eth0"},
      {"/api/interfaces/my%20if/activate", Route::ActivateInterface, "my%20if"},
      {"/api/interfaces/a%2Fb/activate", Route::ActivateInterface, "a%2Fb"},
      {"/api/interfaces/activate/activate", Route::ActivateInterface, "activate"},
      {"/api/interfaces/a/b/activate", Route::Fallback, ""},
      {"/api/interfaces//activate", Route::Fallback, ""},
      {"/api/interfaces/activate", Route::Fallback, ""},
      {"/api/interfaces/eth0/activate/", Route::Fallback, ""},
      {"/api/interfaces/", Route::Fallback, ""},
      {"/api/devices/", Route::Fallback, ""},
      {"/API/devices", Route::Fallback, ""},
      {"/api/Devices", Route::Fallback, ""},
      {"/api/other", Route::Fallback, ""},
      {"/ws/", Route::Fallback, ""},
      {"//ws", Route::Fallback, ""},
      {"/api/%64evices", Route::Fallback, ""},
      {"/", Route::Fallback, ""},
      {"", Route::Fallback, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const RouteMatch match = match_route(c.path);
    EXPECT_EQ(match.route, c.route);
    // An encoded slash stays encoded in the name, so it cannot split the segment at match time.
    EXPECT_EQ(match.name, c.name);
  }
}

// Method names are case-sensitive ("get" and "post" are refused). allowed_methods gives the exact
// comma-joined text, without spaces, that the Allow header expects.
TEST(Routes, GetRoutesAnswerHeadAndTheActivationOnlyPost) {
  for (const Route route : {Route::Interfaces, Route::Devices, Route::State, Route::WebSocket, Route::Fallback}) {
    EXPECT_TRUE(accepts_method(route, "GET"));
    EXPECT_TRUE(accepts_method(route, "HEAD"));
    for (const char* other : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH", "get", "CONNECT", "BREW"}) {
      EXPECT_FALSE(accepts_method(route, other)) << other;
    }
    EXPECT_EQ(allowed_methods(route), "GET,HEAD");
  }
  EXPECT_TRUE(accepts_method(Route::ActivateInterface, "POST"));
  for (const char* other : {"GET", "HEAD", "PUT", "post"}) {
    EXPECT_FALSE(accepts_method(Route::ActivateInterface, other)) << other;
  }
  EXPECT_EQ(allowed_methods(Route::ActivateInterface), "POST");
}

// The path ends at the first '?'. An absolute-form target loses its scheme and authority, and an
// empty path left behind becomes "/". "*" and "" come back unchanged.
TEST(Routes, RequestPathDropsTheQueryAndTheAuthority) {
  const std::pair<const char*, const char*> cases[] = {
      {"/api/state", "/api/state"},
      {"/api/state?x=1&y", "/api/state"},
      {"/?", "/"},
      {"/a?b?c", "/a"},
      {"http://192.168.1.20:8080/api/state?x", "/api/state"},
      {"http://192.168.1.20:8080", "/"},
      {"http://192.168.1.20:8080?x", "/"},
      {"*", "*"},
      {"", ""},
  };
  for (const auto& [target, path] : cases) {
    EXPECT_EQ(request_path(target), path) << target;
  }
}

// Only '%' followed by two hex digits, in either case, is decoded. A short or non-hex escape stays
// literal, and '+' stays '+'. In "%%41" the first '%' is kept and "%41" gives "A". The result may
// hold NUL or non-UTF-8 bytes, since nothing is validated here.
TEST(PercentDecode, DecodesEscapesAndLeavesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"my%20if", "my if"},
      {"a%2Fb", "a/b"},
      {"a%2fb", "a/b"},
      {"a+b", "a+b"},
      {"%41%42%43", "ABC"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz%4g", "%zz%4g"},
      {"%%41", "%A"},
      {"%00", std::string(1, '\0')},
      {"%FF%fe", "\xff\xfe"},
      {"%C3%A9t%C3%A9", "\xc3\xa9t\xc3\xa9"},
      {"", ""},
  };
  for (const auto& [text, decoded] : cases) {
    EXPECT_EQ(percent_decode(text), decoded) << text;
  }
}

}  // namespace
}  // namespace vlz::http
