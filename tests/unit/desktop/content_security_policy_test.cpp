/*
 * Pins the fixed Content Security Policy text and checks how page_csp_header adds script digests
 * to it.
 */
#include "desktop/content_security_policy.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace vlz::desktop {
namespace {

TEST(ContentSecurityPolicy, IsTheFixedText) {
  // 326 is the length of the concatenated literal below, so editing the policy means updating both
  // checks together.
  EXPECT_EQ(kContentSecurityPolicy.size(), 326u);
  EXPECT_EQ(kContentSecurityPolicy,
            "default-src 'self'; script-src 'self'; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data: blob:; "
            "font-src 'self' data:; connect-src 'self' ipc: "
            "http://ipc.localhost ws://localhost:8080 "
            "http://localhost:8080 ws://127.0.0.1:8080 http://127.0.0.1:8080; "
            "frame-src 'self'; "
            "object-src 'none'; base-uri 'self'; form-action 'self'");
}

// With no digests the header equals the constant, so script-src keeps just 'self' with no trailing
// space.
TEST(PageCspHeader, WithoutDigestsIsThePolicyAsWritten) { EXPECT_EQ(page_csp_header({}), kContentSecurityPolicy); }

TEST(PageCspHeader, AppendsTheDigestsToScriptSrcInOrderAndLeavesStyleSrcAlone) {
  // The digests arrive already quoted; the header joins them with single spaces and adds no quotes
  // of its own.
  const std::vector<std::string_view> digests{"'sha256-js1'", "'sha256-js2'", "'sha256-page'"};
  // Only script-src grows, with the digests in the given order after 'self'; style-src keeps
  // 'unsafe-inline' and every other directive is unchanged.
  EXPECT_EQ(page_csp_header(digests),
            "default-src 'self'; script-src 'self' 'sha256-js1' 'sha256-js2' "
            "'sha256-page'; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
            "font-src 'self' data:; "
            "connect-src 'self' ipc: http://ipc.localhost ws://localhost:8080 "
            "http://localhost:8080 "
            "ws://127.0.0.1:8080 http://127.0.0.1:8080; frame-src 'self'; "
            "object-src 'none'; base-uri 'self'; "
            "form-action 'self'");
}

}  // namespace
}  // namespace vlz::desktop
