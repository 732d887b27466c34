/*
 * Checks that inline_scripts returns the text of each inline script element in a page, exactly as
 * a browser would hash it, and that csp_sha256_source formats a script's SHA-256 as a quoted CSP
 * source. The cases show src and empty scripts skipped, tag names matched in any case, quoted '>'
 * inside attributes ignored, a script ending only at "</script" followed by a tag end, comment,
 * style and title text skipped, CR and CRLF turned into LF, and unterminated scripts dropped.
 */
#include "html_inline_scripts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlz::tools {
namespace {

// name becomes the test's suffix through the lambda passed to INSTANTIATE_TEST_SUITE_P, so it must
// be a valid, unique identifier.
struct ScriptCase {
  const char* name;
  std::string html;
  std::vector<std::string> scripts;
};

class InlineScripts : public ::testing::TestWithParam<ScriptCase> {};

// The list is compared whole, so both the order and the count of scripts matter.
TEST_P(InlineScripts, AreTheTextsABrowserWouldHash) { EXPECT_EQ(inline_scripts(GetParam().html), GetParam().scripts); }

INSTANTIATE_TEST_SUITE_P(
    Pages, InlineScripts,
    ::testing::Values(
        ScriptCase{"plain", "<head><script>a()</script></head>", {"a()"}},
        ScriptCase{"white_space_kept", "<script>\n  a();\n</script>", {"\n  a();\n"}},
        ScriptCase{"empty_and_src_scripts_skipped", "<script src=\"/x.js\"></script><script></script>", {}},
        ScriptCase{"document_order", "<script>1</script><p>x</p><script>2</script>", {"1", "2"}},
        ScriptCase{"tag_names_in_any_case", "<SCRIPT type=\"text/javascript\">a</Script >", {"a"}},
        ScriptCase{"quoted_greater_than_in_attributes", "<script data-x=\"a>b\" data-y='>'>c</script>", {"c"}},
        ScriptCase{"less_than_inside_script", "<script>if (a < b && c </d) x()</script>", {"if (a < b && c </d) x()"}},
        ScriptCase{"script_end_needs_a_tag_end", "<script>a</scripts>b</script>", {"a</scripts>b"}},
        ScriptCase{"comments_skipped", "<!-- <script>no</script> --><script>yes</script>", {"yes"}},
        ScriptCase{"style_text_skipped", "<style>/* <script>no</script> */</style><script>yes</script>", {"yes"}},
        ScriptCase{"title_text_skipped", "<title><script>no</script></title>", {}},
        ScriptCase{"line_breaks_normalised", "<script>a\r\nb\rc\n</script>", {"a\nb\nc\n"}},
        ScriptCase{"unterminated_script_ignored", "<script>a()", {}}),
    [](const ::testing::TestParamInfo<ScriptCase>& c) { return std::string(c.param.name); });

// The result is the base64 digest, with its padding, wrapped as 'sha256-...' in single quotes,
// ready to drop into a header.
TEST(CspSha256Source, IsTheQuotedBase64OfTheSha256) {
  // The worked example of the Content Security Policy standard.
  EXPECT_EQ(csp_sha256_source("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
  // An empty script still gets a digest instead of being refused.
  EXPECT_EQ(csp_sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

}  // namespace
}  // namespace vlz::tools
