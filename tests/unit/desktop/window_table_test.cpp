// The program's two copies of the front-end, made from the same build: the window's compressed
// table and the LAN server's plain one.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "desktop/page_request.hpp"
#include "desktop/window_assets.hpp"
#include "html_inline_scripts.hpp"
#include "http/embedded_files.hpp"

namespace vlz::desktop {
namespace {

// OpenSSL's one-shot SHA-256 fills the 32-byte array, which compares directly with an entry's
// stored digest.
std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  return digest;
}

// The window table's key of a file of the LAN table: its path after a slash.
std::string slash_key(std::string_view path) { return std::string(1, '/').append(path); }

// An empty suffix always matches; a text shorter than the suffix never does.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Comparing sets means neither table may hold a key the other lacks, though a duplicate within
// either table would go unnoticed.
TEST(WindowTable, HoldsEveryFileOfTheLanTableUnderItsSlashKey) {
  std::set<std::string> lan;
  for (const auto& asset : http::embedded_files()) lan.insert(slash_key(asset.path));
  std::set<std::string> window;
  for (const auto& asset : window_assets().files) window.insert(std::string(asset.key));
  EXPECT_EQ(window, lan);
  EXPECT_TRUE(window.contains("/index.html"));
}

TEST(WindowTable, EveryFileDecompressesToTheLanBytesAndItsDigest) {
  const auto table = window_assets();
  for (const auto& asset : http::embedded_files()) {
    const std::string key = slash_key(asset.path);
    const WindowAsset* entry = find_window_asset(table, key);
    ASSERT_NE(entry, nullptr) << key;
    // find_window_asset only locates the entry, while lookup_window_asset must also yield bytes
    // whose digest equals the one stored in that entry.
    const auto bytes = lookup_window_asset(table, key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(sha256(*bytes), entry->sha256) << key;
    // Pages are left out of this direct check of the stored digest against the LAN copy; the byte
    // comparison below still covers them.
    if (!ends_with(key, ".html")) {
      EXPECT_EQ(entry->sha256, sha256(asset.content)) << key;
    }
    // Pages are stored as written, so they match too.
    EXPECT_EQ(*bytes, asset.content) << key;
  }
}

// Both lists are sorted before comparing, so the generator's storage order does not matter, but a
// repeated or missing digest still fails.
TEST(WindowTable, CommonDigestsAreThoseOfEveryJavaScriptFile) {
  std::vector<std::string> expected;
  for (const auto& asset : http::embedded_files()) {
    if (ends_with(asset.path, ".js")) expected.push_back(tools::csp_sha256_source(asset.content));
  }
  std::vector<std::string> stored(window_assets().common_script_digests.begin(),
                                  window_assets().common_script_digests.end());
  std::sort(expected.begin(), expected.end());
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, expected);
  EXPECT_FALSE(stored.empty());
}

// Each page's expected list is the common digests in table order followed by its inline scripts in
// document order, exactly as page_csp_digests must return them. Every one of these digests must
// also appear in the served header.
TEST(WindowTable, EveryPageHasTheDigestsOfItsInlineScriptsInItsPolicy) {
  const auto table = window_assets();
  std::size_t pages = 0;
  for (const auto& asset : http::embedded_files()) {
    if (!ends_with(asset.path, ".html")) continue;
    ++pages;
    const std::string key = slash_key(asset.path);
    std::vector<std::string> expected(table.common_script_digests.begin(), table.common_script_digests.end());
    for (const auto& script : tools::inline_scripts(asset.content))
      expected.push_back(tools::csp_sha256_source(script));
    const auto digests = page_csp_digests(table, key);
    EXPECT_EQ(std::vector<std::string>(digests.begin(), digests.end()), expected) << key;

    const auto response = resolve_page_request(table, key);
    ASSERT_TRUE(response && response->content_security_policy) << key;
    for (const auto& digest : expected) {
      EXPECT_NE(response->content_security_policy->find(digest), std::string::npos) << key << " lacks " << digest;
    }
  }
  // Counting the pages ties page_script_digests to exactly one entry per HTML file.
  EXPECT_EQ(table.page_script_digests.size(), pages);
  // The application's page has its theme script.
  EXPECT_EQ(page_csp_digests(table, "/index.html").size(), table.common_script_digests.size() + 1);
}

}  // namespace
}  // namespace vlz::desktop
