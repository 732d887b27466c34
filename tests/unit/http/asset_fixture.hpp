#pragma once
// The fixture front-end of the web tests: every file below tests/unit/http/asset_fixture, embedded
// by the same generator as the program's front-end. Immutable; any thread.
#include <filesystem>

#include "http/asset_table.hpp"

namespace vlz::test {

http::AssetTable fixture_assets();

// The fixture's source folder, for comparing served bytes with the files.
inline std::filesystem::path fixture_dir() { return VLZ_ASSET_FIXTURE_DIR; }

}  // namespace vlz::test
