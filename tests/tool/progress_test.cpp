// Long work shows a progress bar on standard error when, and only when, it
// is a terminal: the real command under a pseudo-terminal (script(1)).
#include <filesystem>

#include "tool_test_support.h"

namespace {

using namespace v10_test;

// Runs build/v10 with both streams on a pseudo-terminal; returns what the
// terminal showed.
std::string OnTerminal(const std::vector<std::string>& args, const ScratchDir& dir) {
  std::string command = Quote(V10_BINARY);
  for (const std::string& a : args) command.append(" ").append(Quote(a));
  const std::string shown = dir / "terminal.txt";
  const std::string line =
      "script -qec " + Quote(command) + " /dev/null >" + Quote(shown) + " 2>&1";
  EXPECT_EQ(std::system(line.c_str()), 0) << line;
  return Slurp(shown);
}

bool HaveScript() {
  return std::system("command -v script >/dev/null 2>&1") == 0;
}

TEST(Progress, RenderShowsABarOnATerminalAndClearsIt) {
  if (!HaveScript()) GTEST_SKIP() << "script(1) is not installed";
  ScratchDir dir;
  const std::string cube = std::string(SOURCE_DIR) + "/objects/cube.v10";
  const std::string shown =
      OnTerminal({"render", cube, "--frames", "150", "-o", dir / "a.raw"}, dir);
  EXPECT_NE(shown.find("render ["), std::string::npos) << shown;
  EXPECT_NE(shown.find("150/150 frames"), std::string::npos) << shown;
  // The line is cleared at the end, so the prompt comes back on a clean one.
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K");
  EXPECT_EQ(std::filesystem::file_size(dir / "a.raw"), 150u * 76800u);

  // Short work stays quiet, and so does any work with standard error redirected.
  EXPECT_EQ(OnTerminal({"render", cube, "--frames", "10", "-o", dir / "b.raw"}, dir), "");
  EXPECT_EQ(RunV10({"render", cube, "--frames", "150", "-o", dir / "c.raw"}, dir.path()).err, "");
}

TEST(Progress, ImportShowsItsSteps) {
  if (!HaveScript()) GTEST_SKIP() << "script(1) is not installed";
  ScratchDir dir;
  std::string obj;
  // A strip of 4,000 triangles: enough to need simplifying.
  for (int i = 0; i <= 2000; ++i)
    obj.append("v ")
        .append(std::to_string(i))
        .append(" 0 0\nv ")
        .append(std::to_string(i))
        .append(" 1 ")
        .append(std::to_string(i % 7))
        .append("\n");
  for (int i = 0; i < 2000; ++i) {
    const int a = 2 * i + 1;
    obj.append("f ")
        .append(std::to_string(a))
        .append(" ")
        .append(std::to_string(a + 2))
        .append(" ")
        .append(std::to_string(a + 1))
        .append("\nf ")
        .append(std::to_string(a + 1))
        .append(" ")
        .append(std::to_string(a + 2))
        .append(" ")
        .append(std::to_string(a + 3))
        .append("\n");
  }
  WriteText(dir / "strip.obj", obj);
  const std::string shown = OnTerminal({"import", dir / "strip.obj", "-o", dir / "s.v10"}, dir);
  EXPECT_NE(shown.find("reading ["), std::string::npos) << shown;
  EXPECT_NE(shown.find("simplifying, pass 1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("wrote "), std::string::npos) << shown;
}

}  // namespace
