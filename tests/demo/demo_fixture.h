#pragma once
// A fresh directory for each test to run the real demo in, on a
// pseudo-terminal of its own, and the texts the demo prints.
#include <termios.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "demo_words.h"
#include "dialogue/demo_texts.h"
#include "program.h"

namespace demo_test {

using test_support::ExitStatus;
using test_support::kPatience;
using test_support::milliseconds;
using test_support::Program;
using test_support::StandardInput;

// The demo's own words, as strings that join with +.
inline const std::string kBanner{demo_texts::kBanner};
inline const std::string kLoadHeading{demo_texts::kLoadHeading};
inline const std::string kCannotList{demo_texts::kCannotList};
inline const std::string kNamePrompt{demo_texts::kNamePrompt};
inline const std::string kLoaded{demo_texts::kLoaded};
inline const std::string kCannotOpen{demo_texts::kCannotOpen};
inline const std::string kCannotLoad{demo_texts::kCannotLoad};
inline const std::string kLeftEmpty{demo_texts::kLeftEmpty};
inline const std::string kStartPrompt{demo_texts::kStartPrompt};
inline const std::string kListingPause{demo_texts::kListingPause};
inline const std::string kClosingLines = test_support::ClosingLines();

// A terminal type that can show pictures.
inline constexpr const char* kPicturesTerm = "xterm-256color";

// How the demo is started: the pseudo-terminal's options, and the terminal
// type the demo is told. "dumb" draws nothing during the animation; a
// capable type such as kPicturesTerm makes the demo draw its frames in the
// terminal.
struct SessionOptions : test_support::ProgramOptions {
  std::string term = "dumb";
};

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
  const std::string directory() const { return directory_.path().string(); }
  // A sample object of the source tree, copied in under a name of choice.
  void CopyObject(const std::string& sample, const std::string& as);
  void WriteFile(const std::string& name, const std::string& bytes);

  // The demo with these arguments (none by default) in directory().
  std::unique_ptr<Program> Start(SessionOptions options = {},
                                 const std::vector<std::string>& arguments = {});

  // Once the start prompt is out: a key to begin, a little animation, a key to
  // end; then the closing lines and exit status 0.
  void BeginAndEnd(Program& demo);
  // Runs the dialogue up to the start prompt, loading the sample cube.
  std::unique_ptr<Program> StartAtStartPrompt(SessionOptions options = {});

 private:
  test_support::ScratchDir directory_;
};

}  // namespace demo_test
