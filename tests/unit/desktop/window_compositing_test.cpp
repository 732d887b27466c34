/*
 * Checks choose_window_compositing, which reads the GPU compositing environment variable. "on" and
 * "off" force the choice; an empty or unrecognised value falls back to what choose_compositing
 * makes of the probed GL environment, and only an unrecognised value adds one Warn line. Each call
 * logs one Info line with the choice, the matching hardware acceleration policy ("default" or
 * "never") and the reason.
 */
#include "desktop/window_compositing.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "desktop/gl_environment.hpp"
#include "log/log.hpp"

namespace vlz::desktop {
namespace {

const std::string kVariable(kGpuCompositingVariable);

// Sets the variable for one case and removes it afterwards.
class ScopedVariable {
 public:
  // Overwrites any value already set; the destructor removes the variable instead of restoring an
  // earlier value, so each case starts without it.
  explicit ScopedVariable(const char* value) { setenv(kVariable.c_str(), value, 1); }
  ~ScopedVariable() { unsetenv(kVariable.c_str()); }
};

TEST(ChooseWindowCompositing, SaysOnceAtInfoWhatWasChosenAndWhy) {
  // The automatic choice is computed once without the variable, so the empty and unrecognised
  // cases can be compared with it.
  const CompositingChoice automatic = choose_compositing(probe_gl_environment(), std::nullopt);
  struct Case {
    const char* value;
    bool gpu;
    std::string reason;
    bool warned;
  };
  const Case cases[] = {
      {"on", true, "forced on by VL_ZADERIVEZU_GPU_COMPOSITING", false},
      {"off", false, "forced off by VL_ZADERIVEZU_GPU_COMPOSITING", false},
      {"", automatic.gpu, automatic.reason, false},
      {"sometimes", automatic.gpu, automatic.reason, true},
  };
  for (const Case& c : cases) {
    const ScopedVariable variable(c.value);
    log::ScopedCapture capture;
    const CompositingChoice choice = choose_window_compositing();
    EXPECT_EQ(choice.gpu, c.gpu) << c.value;
    EXPECT_EQ(choice.reason, c.reason) << c.value;

    const auto chosen = capture.with_message("Web view compositing chosen");
    ASSERT_EQ(chosen.size(), 1u) << c.value;
    EXPECT_EQ(chosen[0].level, log::Level::Info);
    EXPECT_EQ(chosen[0].field("gpu_compositing"), c.gpu ? "true" : "false") << c.value;
    EXPECT_EQ(chosen[0].field("hardware_acceleration_policy"), c.gpu ? "default" : "never") << c.value;
    EXPECT_EQ(chosen[0].field("reason"), c.reason) << c.value;

    const auto warnings = capture.with_message("Ignoring the GPU compositing variable");
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.value;
    if (c.warned) {
      EXPECT_EQ(warnings[0].level, log::Level::Warn);
      EXPECT_EQ(warnings[0].field("error"), "expected \"on\" or \"off\", found \"sometimes\"");
    }
  }
}

}  // namespace
}  // namespace vlz::desktop
