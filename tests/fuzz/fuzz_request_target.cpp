// A request target as a client may send it, through every rule the router applies to it: the
// path, the route and its name segment, percent-decoding, the front-end lookup and content type.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/asset_table.hpp"
#include "http/content_type.hpp"
#include "http/percent_decode.hpp"
#include "http/routes.hpp"

namespace {

constexpr vlz::http::EmbeddedAsset kTable[] = {
    {"assets/index.js", "js"},
    {"index.html", "index"},
    {"sw.js", "sw"},
};

bool within(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlz::http;
  const std::string_view target(reinterpret_cast<const char*>(data), size);

  const std::string_view path = request_path(target);
  if (!within(path, target) && path != "/") __builtin_trap();
  const RouteMatch match = match_route(path);
  if (match.route == Route::ActivateInterface) {
    if (match.name.empty() || match.name.find('/') != std::string_view::npos || !within(match.name, path)) {
      __builtin_trap();
    }
  }
  const std::string decoded = percent_decode(target);
  if (decoded.size() > target.size()) __builtin_trap();

  // With index.html in the table every path is answered.
  const AssetAnswer answer = resolve_asset(kTable, target);
  if (answer.kind == AssetAnswer::Kind::NotFound || answer.asset == nullptr) __builtin_trap();
  if (content_type_for_path(path).empty()) __builtin_trap();
  return 0;
}
