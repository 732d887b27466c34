/*
 * Turns the variable's text into an optional forced choice, then combines that with the probed GL
 * environment into a choice and a reason for the log. parse_forced_compositing runs first, and its
 * result goes into choose_compositing. That function asks is_software_renderer only when a render
 * node exists and a renderer name is known.
 */
#include "desktop/compositing_choice.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace vlz::desktop {

Result<std::optional<ForcedCompositing>> parse_forced_compositing(const char* value) {
  if (value == nullptr) return std::optional<ForcedCompositing>();
  const std::string_view text(value);
  if (text.empty()) return std::optional<ForcedCompositing>();
  if (text == "on") return std::optional(ForcedCompositing::Gpu);
  if (text == "off") return std::optional(ForcedCompositing::Cpu);
  return fail("expected \"on\" or \"off\", found \"" + std::string(text) + "\"");
}

bool is_software_renderer(std::string_view renderer) {
  std::string lower(renderer);
  // Lower-cases each byte through unsigned char, so bytes above 127 never reach tolower as
  // negative values; "Mesa LLVMpipe" becomes "mesa llvmpipe" and matches as a substring.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 4> kSoftware = {"llvmpipe", "softpipe", "swrast", "software rasterizer"};
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

CompositingChoice choose_compositing(const GlEnvironment& gl, std::optional<ForcedCompositing> forced) {
  const std::string variable(kGpuCompositingVariable);
  if (forced == ForcedCompositing::Gpu) return {true, "forced on by " + variable};
  if (forced == ForcedCompositing::Cpu) return {false, "forced off by " + variable};
  // Checked before the renderer, so without a render node any renderer name is ignored.
  if (!gl.render_node) return {false, "no DRI render node: GL runs in software"};
  if (!gl.renderer) return {true, "DRI render node present, GL renderer unknown"};
  if (is_software_renderer(*gl.renderer)) return {false, "software GL renderer"};
  return {true, "hardware GL renderer"};
}

}  // namespace vlz::desktop
