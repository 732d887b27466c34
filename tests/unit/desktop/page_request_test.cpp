/*
 * Drives resolve_page_request against the fixture table and checks the answering key, its
 * decompressed body, the content type chosen from the extension and the policy header attached to
 * pages. The parameterised suite traces how a path becomes a key: percent-escapes are decoded,
 * then the key itself, its ".html" form and its "/index.html" form are tried before the
 * application page answers. Other tests cover page_key_for_path's UTF-8 repair, damaged compressed
 * entries, and the order of digests that page_csp_digests returns.
 */
#include "desktop/page_request.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "desktop/content_security_policy.hpp"
#include "desktop/window_asset_table.hpp"
#include "html_inline_scripts.hpp"
#include "window_fixture.hpp"

namespace vlz::desktop {
namespace {

using test::window_fixture_assets;
using test::window_fixture_file;

// One parameter: the path as the web view asks for it, and the table key whose file must answer.
struct RequestCase {
  const char* path;
  const char* key;  // the key that answers
};

class PageRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(PageRequest, AnswersFromTheKeyThatHit) {
  const auto response = resolve_page_request(window_fixture_assets(), GetParam().path);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->key, GetParam().key);
  // The key minus its leading '/' is the fixture file's path relative to the fixture directory, so
  // the body is compared with the bytes on disk.
  EXPECT_EQ(response->body, window_fixture_file(std::string(GetParam().key).substr(1)));
}

// "/INDEX.HTML" shows the lookup is case-sensitive, so the miss falls back to the application
// page. "%FF%FE" decodes to bytes that are not UTF-8; they become replacement characters and match
// no key.
INSTANTIATE_TEST_SUITE_P(
    Paths, PageRequest,
    ::testing::Values(RequestCase{"", "/index.html"}, RequestCase{"/", "/index.html"},
                      RequestCase{"/index.html", "/index.html"}, RequestCase{"/assets/app.js", "/assets/app.js"},
                      // One trailing '/' goes, then ".html" and "/index.html" are tried.
                      RequestCase{"/help", "/help.html"}, RequestCase{"/help/", "/help.html"},
                      RequestCase{"/docs", "/docs/index.html"}, RequestCase{"/docs/", "/docs/index.html"},
                      RequestCase{"/update-procedure/manual_update", "/update-procedure/manual_update.html"},
                      // Neither the folder, nor its ".html" nor its index.html exists: the app.
                      RequestCase{"/update-procedure/", "/index.html"}, RequestCase{"/missing.js", "/index.html"},
                      RequestCase{"/assets/", "/index.html"}, RequestCase{"/INDEX.HTML", "/index.html"},
                      // Percent-escapes are decoded before the lookup.
                      RequestCase{"/a%20b.txt", "/a b.txt"}, RequestCase{"/help%2Ehtml", "/help.html"},
                      RequestCase{"/assets%2Fapp.js", "/assets/app.js"}, RequestCase{"/%FF%FE", "/index.html"},
                      // Only the first character is dropped: a second '/' starts the key.
                      RequestCase{"//help.html", "/help.html"}, RequestCase{"//", "/index.html"}));

// "%C3%A9" is a valid two-byte sequence and is kept, while a lone 0xFF becomes U+FFFD. "/a//"
// keeps one of its two trailing slashes.
TEST(PageKeyForPath, DecodesAndReplacesBytesThatAreNotUtf8) {
  EXPECT_EQ(page_key_for_path("/caf%C3%A9"), "/caf\u00e9");
  EXPECT_EQ(page_key_for_path("/x%FFy"), "/x\ufffdy");
  EXPECT_EQ(page_key_for_path("/a//"), "/a/");
}

TEST(PageRequest, ContentTypesFollowTheExtension) {
  const auto table = window_fixture_assets();
  const std::array<std::pair<const char*, const char*>, 5> cases{{{"/index.html", "text/html"},
                                                                  {"/assets/app.js", "text/javascript"},
                                                                  {"/assets/app.css", "text/css"},
                                                                  {"/fonts/face.woff2", "font/woff2"},
                                                                  {"/missing.png", "text/html"}}};
  for (const auto& [path, type] : cases) {
    const auto response = resolve_page_request(table, path);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->content_type, type) << path;
  }
}

// A font passes through decompression unchanged, and a response that is not a page carries no
// policy at all.
TEST(PageRequest, BinaryFilesComeBackByteForByteWithoutPolicy) {
  const auto response = resolve_page_request(window_fixture_assets(), "/fonts/face.woff2");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, window_fixture_file("fonts/face.woff2"));
  EXPECT_FALSE(response->content_security_policy);
}

// script-src lists 'self', the app script's common digest, then the answering page's inline-script
// digests. "/" and "/missing.js" both get index.html's theme script because index.html answers
// both. "/help" has no inline script, so the list ends right after the common digest.
TEST(PageRequest, HtmlPagesCarryThePolicyWithTheCommonAndTheirOwnDigests) {
  const auto table = window_fixture_assets();
  const std::string common = tools::csp_sha256_source(window_fixture_file("assets/app.js"));
  const struct {
    const char* path;
    std::string script_src;
  } cases[] = {
      {"/", "script-src 'self' " + common + " " +
                tools::csp_sha256_source("document.documentElement.classList.add('dark');")},
      {"/missing.js", "script-src 'self' " + common + " " +
                          tools::csp_sha256_source("document.documentElement.classList.add('dark');")},
      {"/help", "script-src 'self' " + common + ";"},
      {"/update-procedure/manual_update", "script-src 'self' " + common + " " +
                                              tools::csp_sha256_source("var theme = 'dark';") + " " +
                                              tools::csp_sha256_source("var answer = 42;") + ";"},
  };
  for (const auto& c : cases) {
    const auto response = resolve_page_request(table, c.path);
    ASSERT_TRUE(response && response->content_security_policy) << c.path;
    // Each directive is matched after a "; ", so script-src must follow another directive rather
    // than open the header.
    EXPECT_NE(response->content_security_policy->find("; " + c.script_src), std::string::npos)
        << c.path << ": " << *response->content_security_policy;
    EXPECT_NE(response->content_security_policy->find("; style-src 'self' 'unsafe-inline'; "), std::string::npos);
  }
  // A page whose ".html" fallback hit gets the policy with that page's digests.
  EXPECT_EQ(*resolve_page_request(table, "/docs/")->content_security_policy,
            page_csp_header(page_csp_digests(table, "/docs/index.html")));
}

// Three copies of the help page's entry are each broken one way: every compressed byte replaced by
// '\x55', the stream cut in half, or the declared size one too large. Each must make the lookup
// fail rather than return partial bytes.
TEST(WindowAssetLookup, MissingKeysAndDamagedStreamsGiveNothing) {
  const auto table = window_fixture_assets();
  EXPECT_FALSE(lookup_window_asset(table, "index.html"));  // keys carry the leading '/'
  EXPECT_FALSE(lookup_window_asset(table, "/nothing"));

  const WindowAsset* good = find_window_asset(table, "/help.html");
  ASSERT_NE(good, nullptr);
  WindowAsset damaged = *good;
  const std::string garbage(good->compressed.size(), '\x55');
  damaged.compressed = garbage;
  WindowAsset truncated = *good;
  truncated.compressed = good->compressed.substr(0, good->compressed.size() / 2);
  WindowAsset wrong_size = *good;
  wrong_size.size = good->size + 1;
  for (const WindowAsset& bad : {damaged, truncated, wrong_size}) {
    // A one-entry table keeps the real digest spans, so only the file entry differs from the
    // fixture.
    const WindowAssetTable broken{{&bad, 1}, table.common_script_digests, table.page_script_digests};
    EXPECT_FALSE(lookup_window_asset(broken, "/help.html"));
    // The request falls back to index.html, which this table lacks as well.
    EXPECT_FALSE(resolve_page_request(broken, "/help.html"));
  }
}

// The fixture has one common digest. The manual update page adds two inline scripts for three in
// all, while a script file and a page without inline scripts get only the common one.
TEST(PageCspDigests, CommonDigestsFirstThenThePages) {
  const auto table = window_fixture_assets();
  ASSERT_EQ(table.common_script_digests.size(), 1u);
  const auto page = page_csp_digests(table, "/update-procedure/manual_update.html");
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0], table.common_script_digests[0]);
  EXPECT_EQ(page_csp_digests(table, "/assets/app.js").size(), 1u);
  EXPECT_EQ(page_csp_digests(table, "/help.html").size(), 1u);
}

}  // namespace
}  // namespace vlz::desktop
