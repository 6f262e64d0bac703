#pragma once
// A fresh directory for each test to run the demo in, with the texts the
// demo prints.
#include <termios.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "pty_session.h"

namespace demo_test {

inline const std::string kBanner = "LUMITRAX\n by Quorrel / Orvelline '95\n";
inline const std::string kLoadHeading = "LOAD OBJECT\n===========\n\n";
inline const std::string kApology =
    "\nSorry but couldn't list the V10 files of the current directory\n";
inline const std::string kNamePrompt = "\n\nEnter filename (filename.V10) : ";
inline const std::string kLoaded = "\n\nObject loaded.\n";
inline const std::string kCannotOpen = "\n\nCannot open input file.\n";
inline const std::string kStartPrompt = "\n\nPress any key to begin, and again to end.\n\n";
inline const std::string kPause = "Press any key to continue . . .";
inline const std::string kClosingLines =
    "LUMITRAX\n"
    "coded by Quorrel / Orvelline '95\n"
    "(aka Dashwick)\n"
    "You can email me at quorrel@orvelline.example\n"
    "Greetings to everyone in the demo scene!\n"
    "Special greets to all the cool people I met at KESTRACON '95!\n";

// The two ways the animation runs on a terminal: nothing drawn, or each
// frame drawn as a picture between the texts of the dialogue.
struct TermCase {
  const char* test_name;
  const char* term;
};
inline void PrintTo(const TermCase& row, std::ostream* out) {
  *out << row.test_name;
}
inline const TermCase kTerms[] = {{"NoPictures", "dumb"}, {"Pictures", kPicturesTerm}};

inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class DemoTest : public ::testing::Test {
 protected:
  DemoTest();
  ~DemoTest() override;

  const std::string& directory() const { return directory_; }
  // A sample object of the source tree, copied in under a name of choice.
  void CopyObject(const std::string& sample, const std::string& as);
  void WriteFile(const std::string& name, const std::string& bytes);

  std::unique_ptr<PtySession> Start(SessionOptions options = {});

  // Once the start prompt is out: a key to begin, a little animation, a key to
  // end; then the closing lines and exit status 0.
  void BeginAndEnd(PtySession& demo);
  // Runs the dialogue up to the start prompt, loading the sample cube.
  std::unique_ptr<PtySession> StartAtStartPrompt(SessionOptions options = {});

 private:
  std::string directory_;
};

}  // namespace demo_test
