/*
 * Decides whether the web view uses GPU compositing. A forcing environment variable, when it
 * parses, decides alone. Otherwise the GL environment is probed and choose_compositing picks. The
 * choice and its reason are logged.
 */
#include "desktop/window_compositing.hpp"

#include <cstdlib>
#include <string>

#include "desktop/gl_environment.hpp"
#include "log/log.hpp"

namespace vlz::desktop {
namespace {

constexpr std::string_view kTarget = "vl_zaderivezu::desktop";

}  // namespace

CompositingChoice choose_window_compositing() {
  const std::string variable(kGpuCompositingVariable);
  auto forced = parse_forced_compositing(std::getenv(variable.c_str()));
  if (!forced) {
    VLZ_WARN(kTarget, "Ignoring the GPU compositing variable", {"variable", variable}, {"error", forced.error()});
  }
  // An unusable value was logged above and is now treated as unset, so the GL probe decides.
  const std::optional<ForcedCompositing> force = forced ? *forced : std::nullopt;
  // A forced choice needs no look at GL.
  const GlEnvironment gl = force ? GlEnvironment{} : probe_gl_environment();
  CompositingChoice choice = choose_compositing(gl, force);
  VLZ_INFO(kTarget, "Web view compositing chosen", {"gpu_compositing", choice.gpu},
           {"hardware_acceleration_policy", choice.gpu ? "default" : "never"},
           {"reason", choice.reason}, {"renderer", log::debug(gl.renderer)});
  return choice;
}

}  // namespace vlz::desktop
