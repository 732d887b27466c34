/*
 * Checks the fixed origin that the desktop window serves its pages from. It also checks which
 * navigation targets stays_in_window accepts: only URIs with exactly the window's scheme and host
 * and no port; every other scheme, host, port or the empty string is refused.
 */
#include "desktop/page_origin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vlz::desktop {
namespace {

TEST(PageOrigin, IsTheSchemeWithItsLocalhostHost) {
  EXPECT_EQ(page_origin(), "vlz://vlz.localhost");
  EXPECT_EQ(start_page_url(), "vlz://vlz.localhost/index.html");
}

TEST(StaysInWindow, OnlyTheWindowsOwnOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"vlz://vlz.localhost/index.html", true},
      {"vlz://vlz.localhost/update-procedure/manual_update.html#firmware", true},
      {"vlz://vlz.localhost", true},
      {"vlz://vlz.localhost?x=1", true},
      {"about:blank", false},
      {"vlz://vlz.localhost.example.com/", false},
      {"vlz://other.localhost/", false},
      {"vlz://vlz.localhost:8080/", false},
      {"http://localhost:8080/", false},
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>1</script>", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  // Each failing case streams its URI into the message, so a broken table entry names itself.
  for (const auto& [uri, stays] : cases) EXPECT_EQ(stays_in_window(uri), stays) << uri;
}

}  // namespace
}  // namespace vlz::desktop
