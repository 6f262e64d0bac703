// What the screenshot tests share: the exact pages to compare with, and a
// place to keep what the screen showed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "process.h"
#include "x_server.h"

namespace test_support {

void SaveForLooking(const Image& shot, const std::string& name) {
  const std::string path = ::testing::TempDir() + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fprintf(f, "P6 %d %d 255\n", shot.width, shot.height);
    std::fwrite(shot.rgb.data(), 1, shot.rgb.size(), f);
    std::fclose(f);
  }
  std::printf("screenshot: %s\n", path.c_str());
}

std::string ExactPages(const std::string& v10_binary, const std::string& object, int frames) {
  const CommandResult render =
      RunCommand({v10_binary, "render", object, "--frames", std::to_string(frames), "-o", "-"});
  constexpr std::size_t kPageBytes = 320 * 240;
  if (render.ShellStatus() != 0 || render.out.size() != std::size_t(frames) * kPageBytes) return {};
  return render.out;
}

}  // namespace test_support
