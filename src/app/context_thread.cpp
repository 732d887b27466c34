/*
 * Runs desktop::build_app_context on a fresh thread with a kContextThreadStack-sized stack and
 * hands back what it produced, turning a thrown std::exception into a failure that carries its
 * what() text.
 */
#include "app/context_thread.hpp"

#include <exception>
#include <optional>
#include <string>

#include "app/sized_thread.hpp"

namespace vlz::app {

Result<desktop::AppContext> build_context_on_own_thread() {
  std::optional<Result<desktop::AppContext>> built;
  auto job = [&built] {
    try {
      built.emplace(desktop::build_app_context());
    } catch (const std::exception& e) {
      built.emplace(fail(std::string(e.what())));
    }
  };
  if (auto started = run_on_new_thread(kContextThreadStack, "build-context", std::move(job)); !started) {
    return fail("unable to create thread with 8MiB stack: " + started.error());
  }
  // Here `built` holds either the context or the exception's text, which the error message then
  // prefixes.
  if (!*built) return fail("the generated application context panicked during creation: " + built->error());
  return std::move(*built);
}

}  // namespace vlz::app
