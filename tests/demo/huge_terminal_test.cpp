// A terminal made as large as a terminal can be while the object spins: the
// demo's memory stays bounded and the end key still ends it.
#include <fstream>
#include <string>
#include <thread>

#include "demo_fixture.h"

namespace demo_test {
namespace {

// The resident memory of a process in KiB, from /proc; -1 when gone.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

struct HugeCase {
  const char* test_name;
  unsigned short columns, rows;
};
void PrintTo(const HugeCase& row, std::ostream* out) {
  *out << row.test_name;
}

class HugeTerminalTest : public DemoTest, public ::testing::WithParamInterface<HugeCase> {};

TEST_P(HugeTerminalTest, MemoryStaysBoundedAndTheEndKeyWorks) {
  SessionOptions options;
  options.term = kPicturesTerm;
  auto demo = StartAtStartPrompt(options);
  demo->Type("x");
  ASSERT_NE(demo->ReadUntil("\x1b[?1049h"), std::string::npos) << "no pictures";
  demo->Pump(milliseconds(200));
  demo->Resize(GetParam().columns, GetParam().rows);
  // Long enough for a few pictures at the new size; the most memory seen.
  long most = 0;
  for (int i = 0; i < 10; ++i) {
    demo->Pump(milliseconds(100));
    most = std::max(most, ResidentKiB(demo->pid()));
  }
  // The pictures are at most 1280 x 480 cells, whatever the terminal's size.
  EXPECT_LT(most, 200 * 1024) << "KiB resident";
  demo->Type("q");
  EXPECT_EQ(demo->WaitForExit(), ExitStatus::Code(0));
  EXPECT_TRUE(demo->text().ends_with(kClosingLines)) << demo->Unmatched();
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeTerminalTest,
                         ::testing::Values(HugeCase{"TenThousandSquare", 10000, 10000},
                                           HugeCase{"TheLargest", 65535, 65535}),
                         [](const auto& info) { return std::string(info.param.test_name); });

}  // namespace
}  // namespace demo_test
