#pragma once
// Whether the window's web view composites on the GPU or paints on the CPU. Where GL runs in
// software (no GPU, a virtual machine, a remote session, a virtual X server), compositing redraws
// the whole window on the CPU for every change however small, so there the view paints without
// it; where GL runs on a GPU the view keeps its own default. An environment variable forces
// either. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace vlz::desktop {

// "on" forces GPU compositing, "off" forces painting on the CPU.
inline constexpr std::string_view kGpuCompositingVariable = "VL_ZADERIVEZU_GPU_COMPOSITING";

enum class ForcedCompositing : std::uint8_t { Gpu, Cpu };

// What the machine offers GL: whether it has a DRI render node, and the name of the GL renderer
// when it was asked for one.
struct GlEnvironment {
  bool render_node = false;
  std::optional<std::string> renderer;
};

struct CompositingChoice {
  bool gpu = true;     // false: the view's hardware-acceleration policy is NEVER
  std::string reason;  // why, for the log
};

// The variable's value: unset (nullptr) or empty forces nothing; "on" and "off" force; anything
// else is an error naming the value.
Result<std::optional<ForcedCompositing>> parse_forced_compositing(const char* value);

// True for the renderers that Mesa runs on the CPU (llvmpipe, softpipe, swrast and its "Software
// Rasterizer"), in any letter case.
bool is_software_renderer(std::string_view renderer);

// A forced choice wins; otherwise GPU compositing needs a render node and a renderer that is not a
// software one. A render node whose renderer could not be named keeps the default.
CompositingChoice choose_compositing(const GlEnvironment& gl, std::optional<ForcedCompositing> forced);

}  // namespace vlz::desktop
