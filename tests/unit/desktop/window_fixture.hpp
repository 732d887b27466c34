#pragma once
// The fixture front-end of the desktop tests: every file below tests/unit/desktop/window_fixture,
// compressed by the program's own window-table generator. Immutable; any thread.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "desktop/window_asset_table.hpp"

namespace vlz::test {

desktop::WindowAssetTable window_fixture_assets();

// The bytes of a fixture file as it stands in the source tree.
inline std::string window_fixture_file(const std::string& relative) {
  std::ifstream in(std::filesystem::path(VLZ_WINDOW_FIXTURE_DIR) / relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vlz::test
