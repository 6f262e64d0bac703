#include "demo_fixture.h"

#include <stdlib.h>

#include <fstream>

namespace demo_test {

DemoTest::DemoTest() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumitrax-demo-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  directory_ = std::filesystem::canonical(pattern).string();
}

DemoTest::~DemoTest() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void DemoTest::CopyObject(const std::string& sample, const std::string& as) {
  std::filesystem::copy_file(std::filesystem::path(LUMITRAX_OBJECTS_DIR) / sample,
                             std::filesystem::path(directory_) / as);
}

void DemoTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(std::filesystem::path(directory_) / name, std::ios::binary) << bytes;
}

std::unique_ptr<PtySession> DemoTest::Start(SessionOptions options) {
  if (options.directory.empty()) options.directory = directory_;
  return std::make_unique<PtySession>(options);
}

void DemoTest::BeginAndEnd(PtySession& demo) {
  demo.Type("x");
  demo.Pump(milliseconds(150));
  demo.Type("q");
  const std::optional<ExitStatus> status = demo.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(demo.text().ends_with(kClosingLines)) << demo.text();
}

}  // namespace demo_test

namespace demo_test {

std::unique_ptr<PtySession> DemoTest::StartAtStartPrompt(SessionOptions options) {
  CopyObject("cube.v10", "cube.v10");
  auto demo = Start(options);
  EXPECT_TRUE(demo->Expect(kNamePrompt));
  demo->Type("cube.v10\n");
  EXPECT_TRUE(demo->Expect(kLoaded + kStartPrompt));
  return demo;
}

}  // namespace demo_test
