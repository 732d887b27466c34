/*
 * Resolves the data directory from injected lookups; the defaults here read the process
 * environment and the current uid's password-database entry.
 */
#include "util/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace vlz::util {

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> passwd_home() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no suggestion, so 1024 bytes is then the starting size.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the buffer is too small, so it doubles and retries up to 1 MiB; past that the
    // error yields nullopt.
    if (rc == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return std::string(found->pw_dir);
  }
}

std::filesystem::path data_dir(const EnvLookup& env, const PasswdHomeLookup& home_from_passwd) {
  // An empty or relative XDG_DATA_HOME falls through to the home-based path.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') return *xdg;
  auto home = env("HOME");
  if (!home || home->empty()) home = home_from_passwd();
  if (!home || home->empty()) return ".";
  return std::filesystem::path(*home) / ".local" / "share";
}

}  // namespace vlz::util
