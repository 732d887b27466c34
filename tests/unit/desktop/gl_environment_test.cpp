#include "desktop/gl_environment.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vlz::desktop {
namespace {

namespace fs = std::filesystem;

// A DRI folder of its own per case, removed afterwards.
class DriFolder {
 public:
  explicit DriFolder(const std::vector<std::string>& entries)
      : path_(fs::path(testing::TempDir()) / ("dri-" + std::to_string(++count_))) {
    fs::create_directories(path_);
    for (const auto& entry : entries) std::ofstream(path_ / entry);
  }
  ~DriFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  static inline int count_ = 0;
  fs::path path_;
};

TEST(HasRenderNode, OnlyARenderDNodeCounts) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{}, false},
      {{"card0"}, false},
      {{"card0", "renderD128"}, true},
      {{"by-path", "renderD129"}, true},
  };
  for (const auto& [entries, expected] : cases) {
    const DriFolder dri(entries);
    EXPECT_EQ(has_render_node(dri.path()), expected) << entries.size() << " entries";
  }
  EXPECT_FALSE(has_render_node(fs::path(testing::TempDir()) / "no-such-dri-folder"));
}

TEST(ProbeGlEnvironment, WithoutARenderNodeAsksNoRenderer) {
  const DriFolder dri({"card0"});
  const GlEnvironment gl = probe_gl_environment(dri.path());
  EXPECT_FALSE(gl.render_node);
  EXPECT_EQ(gl.renderer, std::nullopt);
}

// Where no GPU is reachable, Mesa's EGL falls back to its software rasterizer and says so: the
// query must come back with that name, not with nothing.
TEST(SurfacelessGlRenderer, NamesTheSoftwareRendererWithoutAGpu) {
  if (has_render_node("/dev/dri")) GTEST_SKIP() << "this machine has a DRI render node";
  const auto renderer = surfaceless_gl_renderer();
  ASSERT_TRUE(renderer.has_value());
  EXPECT_TRUE(is_software_renderer(*renderer)) << *renderer;
}

}  // namespace
}  // namespace vlz::desktop
