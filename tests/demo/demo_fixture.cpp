/*
 * Fills a test's own directory with objects, launches the demo there and drives it through the
 * dialogue. StartAtStartPrompt leaves the demo asking for its first key, which is where
 * BeginAndEnd takes over, so a test can run one after the other and put its own checks in between.
 */
#include "demo_fixture.h"

#include <filesystem>
#include <fstream>

namespace demo_test {

void DemoTest::CopyObject(const std::string& sample, const std::string& as) {
  std::filesystem::copy_file(std::filesystem::path(LUMITRAX_OBJECTS_DIR) / sample,
                             directory_.path() / as);
}

// Binary mode and a string of known length write every byte, NULs included.
void DemoTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(directory_.path() / name, std::ios::binary) << bytes;
}

std::unique_ptr<Program> DemoTest::Start(SessionOptions options,
                                         const std::vector<std::string>& arguments) {
  // A test that names its own directory, such as a subfolder, keeps it.
  if (options.directory.empty()) options.directory = directory();
  options.argv = {LUMITRAX_BINARY};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.env = test_support::TestEnvironment(options.term);
  auto demo = std::make_unique<Program>(options);
  EXPECT_TRUE(demo->ok());
  return demo;
}

void DemoTest::BeginAndEnd(Program& demo) {
  demo.Type("x");
  demo.Pump(milliseconds(150));
  demo.Type("q");
  EXPECT_EQ(demo.WaitForExit(), ExitStatus::Code(0));
  EXPECT_TRUE(demo.text().ends_with(kClosingLines)) << demo.text();
}

std::unique_ptr<Program> DemoTest::StartAtStartPrompt(SessionOptions options) {
  CopyObject("cube.v10", "cube.v10");
  auto demo = Start(options);
  EXPECT_TRUE(demo->Expect(kNamePrompt));
  demo->Type("cube.v10\n");
  EXPECT_TRUE(demo->Expect(kLoaded + kStartPrompt));
  return demo;
}

}  // namespace demo_test
