/*
 * Checks how choose_compositing turns a probed GL environment and an optional override into a
 * GPU-or-CPU decision with a reason, and how parse_forced_compositing reads the override text. The
 * table shows the override winning over everything, a missing render node meaning CPU, a software
 * renderer name meaning CPU, and a render node with a hardware or unknown renderer meaning GPU.
 * The parser accepts exactly "on" and "off", treats null and empty as no override, and rejects
 * anything else with an error that quotes the input.
 */
#include "desktop/compositing_choice.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vlz::desktop {
namespace {

// One row: the render-node flag and optional renderer name feed the environment argument; gpu and
// reason are the expected outcome, and reason is compared as exact text.
struct Case {
  bool render_node;
  std::optional<std::string> renderer;
  std::optional<ForcedCompositing> forced;
  bool gpu;
  const char* reason;
};

TEST(ChooseCompositing, GpuOnlyWhereGlRunsOnHardwareUnlessForced) {
  const Case cases[] = {
      {false, std::nullopt, std::nullopt, false, "no DRI render node: GL runs in software"},
      {true, "llvmpipe (LLVM 15.0.6, 256 bits)", std::nullopt, false, "software GL renderer"},
      {true, "softpipe", std::nullopt, false, "software GL renderer"},
      {true, "Software Rasterizer", std::nullopt, false, "software GL renderer"},
      {true, "Mesa swrast", std::nullopt, false, "software GL renderer"},
      {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", std::nullopt, true, "hardware GL renderer"},
      {true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", std::nullopt, true,
       "hardware GL renderer"},
      {true, std::nullopt, std::nullopt, true, "DRI render node present, GL renderer unknown"},
      {false, std::nullopt, ForcedCompositing::Gpu, true, "forced on by VL_ZADERIVEZU_GPU_COMPOSITING"},
      {true, "llvmpipe (LLVM 15.0.6, 256 bits)", ForcedCompositing::Gpu, true,
       "forced on by VL_ZADERIVEZU_GPU_COMPOSITING"},
      {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", ForcedCompositing::Cpu, false,
       "forced off by VL_ZADERIVEZU_GPU_COMPOSITING"},
  };
  for (const Case& c : cases) {
    const CompositingChoice choice = choose_compositing({c.render_node, c.renderer}, c.forced);
    // Names the failing row in the message, for example "node, softpipe, forced -" or "no node, -,
    // forced on".
    const std::string label = std::string(c.render_node ? "node" : "no node") + ", " + c.renderer.value_or("-") +
                              ", forced " + (c.forced ? (*c.forced == ForcedCompositing::Gpu ? "on" : "off") : "-");
    EXPECT_EQ(choice.gpu, c.gpu) << label;
    EXPECT_EQ(choice.reason, c.reason) << label;
  }
}

TEST(ParseForcedCompositing, OnOffOrNothing) {
  // The result is an expected-style value whose success holds an optional, so dereferencing it
  // shows that null and empty input mean no override rather than an error.
  EXPECT_EQ(*parse_forced_compositing(nullptr), std::nullopt);
  EXPECT_EQ(*parse_forced_compositing(""), std::nullopt);
  EXPECT_EQ(*parse_forced_compositing("on"), ForcedCompositing::Gpu);
  EXPECT_EQ(*parse_forced_compositing("off"), ForcedCompositing::Cpu);
  // Matching is exact and case-sensitive: upper case, a leading space and synonyms such as "1" or
  // "yes" are all errors.
  for (const char* value : {"ON", "1", "yes", " on", "never"}) {
    const auto parsed = parse_forced_compositing(value);
    ASSERT_FALSE(parsed) << value;
    EXPECT_EQ(parsed.error(), std::string("expected \"on\" or \"off\", found \"") + value + "\"");
  }
}

}  // namespace
}  // namespace vlz::desktop
