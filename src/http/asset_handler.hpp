#pragma once
// The router's fallback for GET and HEAD: the embedded front-end. Reads only the request target;
// any thread.
#include <string_view>

#include "http/asset_table.hpp"
#include "http/http_types.hpp"

namespace vlz::http {

// The file the target names, index.html for any path the table lacks, or 404 "Frontend assets
// not found" when there is no index.html. No caching or validator headers.
AssetResponse serve_frontend_asset(AssetTable table, std::string_view target);

}  // namespace vlz::http
