// Long work shows a progress bar on standard error when, and only when, it
// is a terminal: the real command on a pseudo-terminal.
#include <filesystem>

#include "program.h"
#include "tool_test_support.h"

namespace {

using namespace v10_test;

// Runs build/v10 with all three streams on a pseudo-terminal; returns what
// the terminal showed.
std::string OnTerminal(const std::vector<std::string>& args, const ScratchDir& dir) {
  test_support::ProgramOptions options;
  options.argv = {V10_BINARY};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.directory = dir.path().string();
  test_support::Program program(options);
  EXPECT_TRUE(program.ok());
  // An import runs to its end like any command; under the sanitizers, on a
  // machine busy with other tests, it can take well over the usual patience.
  const auto status = program.WaitForExit(std::chrono::seconds(60));
  EXPECT_EQ(status, test_support::ExitStatus::Code(0));
  return program.output();
}

TEST(Progress, RenderShowsABarOnATerminalAndClearsIt) {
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
  EXPECT_NE(shown.find("fitting ["), std::string::npos) << shown;
  EXPECT_NE(shown.find("wrote "), std::string::npos) << shown;
}

}  // namespace
