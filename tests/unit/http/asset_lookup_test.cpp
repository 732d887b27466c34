// The embedded file table: the generator's output (sorted in byte order, every byte of every
// file), the lookup, and the media types by extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "http/asset_table.hpp"
#include "http/content_type.hpp"
#include "unit/http/asset_fixture.hpp"

namespace vlz::http {
namespace {

// Binary mode and istreambuf_iterator keep every byte, whitespace and line endings included; a
// file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetTableGenerator, EmbedsEveryFileSortedByBytes) {
  const AssetTable table = test::fixture_assets();
  std::vector<std::string> on_disk;
  // Relative paths in generic form use forward slashes, as the table does, on every platform.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(test::fixture_dir())) {
    if (entry.is_regular_file()) {
      on_disk.push_back(entry.path().lexically_relative(test::fixture_dir()).generic_string());
    }
  }
  // std::string orders by character code, the byte order the table must follow.
  std::sort(on_disk.begin(), on_disk.end());
  ASSERT_EQ(table.size(), on_disk.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].path, on_disk[i]);
    EXPECT_EQ(table[i].content, read_file(test::fixture_dir() / on_disk[i])) << on_disk[i];
  }
  // Byte order, not a directory-first or case-folding order: "LICENSE" before "assets-extra.js"
  // before "assets/...".
  EXPECT_EQ(table[0].path, "LICENSE");
  EXPECT_EQ(table[1].path, "assets-extra.js");
  EXPECT_EQ(table[2].path, "assets/index-Fx1.css");
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.path < b.path; }));
}

TEST(AssetLookup, FindsExactBytesOnly) {
  // A small table in path order: a plain name, a name with a dot, a path that is also a prefix of
  // a deeper one, and a last entry.
  static constexpr EmbeddedAsset kTable[] = {
      {"a", "A"}, {"a.b", "AB"}, {"a/b", "A/B"}, {"a/b/c.js", "C"}, {"z", "Z"},
  };
  const struct {
    const char* path;
    const char* content;  // nullptr: not found
  } cases[] = {
      {"a", "A"},          {"a.b", "AB"},      {"a/b", "A/B"},  {"a\\b", "A/B"}, {"a\\b/c.js", "C"},
      {"a\\b\\c.js", "C"}, {"z", "Z"},         {"A", nullptr},  {"", nullptr},   {"a/", nullptr},
      {"/a", nullptr},     {"a/b/c", nullptr}, {"zz", nullptr}, {"0", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const EmbeddedAsset* found = find_embedded_asset(kTable, c.path);
    if (c.content == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->content, c.content);
    }
  }
  // An empty table finds nothing.
  EXPECT_EQ(find_embedded_asset({}, "index.html"), nullptr);
}

TEST(AssetLookup, ATableWithoutIndexAnswersNotFound) {
  static constexpr EmbeddedAsset kTable[] = {{"sw.js", "sw"}};
  // resolve_asset takes the request path with its leading slash; with no index.html in the table,
  // both the root and an unknown path are NotFound.
  EXPECT_EQ(resolve_asset(kTable, "/sw.js").kind, AssetAnswer::Kind::File);
  EXPECT_EQ(resolve_asset(kTable, "/").kind, AssetAnswer::Kind::NotFound);
  EXPECT_EQ(resolve_asset(kTable, "/missing").kind, AssetAnswer::Kind::NotFound);
}

TEST(ContentType, ByTheLastComponentsExtension) {
  // Only the extension of the last path component counts, compared without regard to case, and
  // with two dots, as in archive.tar.gz, the last one decides. A name with no dot, only a leading
  // dot, a trailing dot, or an extension that matches only by prefix or suffix falls back to
  // application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"assets/index-BxQmsODL.js", "text/javascript"},
      {"assets/index-CSouTWJT.css", "text/css"},
      {"index.html", "text/html"},
      {"favicon-32.png", "image/png"},
      {"fonts/frankfum.woff2", "font/woff2"},
      {"manifest.webmanifest", "application/manifest+json"},
      {"notes.txt", "text/plain"},
      {"INDEX.HTML", "text/html"},
      {"a.Js", "text/javascript"},
      {"icon.svg", "image/svg+xml"},
      {"data.json", "application/json"},
      {"archive.tar.gz", "application/gzip"},
      {"LICENSE", "application/octet-stream"},
      {".hidden", "application/octet-stream"},
      {"dir/.hidden", "application/octet-stream"},
      {"dir/..", "application/octet-stream"},
      {"dir/.", "application/octet-stream"},
      {"file.", "application/octet-stream"},
      {"a.js/b", "application/octet-stream"},
      {"a.js/", "application/octet-stream"},
      {"x.unknown", "application/octet-stream"},
      {"x.webmanifestx", "application/octet-stream"},
      {"x.j", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(content_type_for_path(path), type) << path;
  }
}

TEST(ContentType, ExtensionRules) {
  // The extension is the text after the last dot of the last component; a dot that starts the
  // component, a dot in a folder name or a dot at the very end gives none.
  EXPECT_EQ(path_extension("a/b.c.d"), "d");
  EXPECT_EQ(path_extension(".hidden.txt"), "txt");
  EXPECT_EQ(path_extension("a.b/c"), std::nullopt);
  EXPECT_EQ(path_extension(".hidden"), std::nullopt);
  EXPECT_EQ(path_extension(".."), std::nullopt);
  EXPECT_EQ(path_extension("name."), std::nullopt);
}

}  // namespace
}  // namespace vlz::http
