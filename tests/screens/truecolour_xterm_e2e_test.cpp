// The real demo in xterm as it comes (TERM=xterm, no COLORTERM, no sixels;
// a scalable font, which has the half block)
// on a private X server: what it answers tells the demo that it keeps direct
// colours, so the half-block picture is in true colour. A screenshot must
// hold one of the headless renderer's frames, cell for cell, in exactly the
// colours that frame's true-colour half-block picture gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/palette.h"
#include "platform/screens/block_picture.h"
#include "platform/screens/geometry.h"
#include "process.h"
#include "program.h"
#include "x_server.h"

namespace screens_test {
namespace {

using platform::screens::BlockPictureEncoder;
using platform::screens::TerminalColours;
using platform::screens::TerminalPicture;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test_support::Image;
using test_support::RunCommand;

constexpr int kPagePixels = 320 * 240;
constexpr int kReferenceFrames = 400;
constexpr int kColumns = 100, kRows = 40;
// xterm's border around its cells: its own of 2 pixels, and the window's.
constexpr int kInnerBorder = 2;

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
struct Cell {
  Rgb upper, lower;
};

// What a terminal shows after the encoder's bytes, from a black screen:
// cursor moves, direct colours, spaces, half and full blocks, which is all
// it writes.
class CellGrid {
 public:
  CellGrid() : cells_(kColumns * kRows) {}
  void Apply(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
        Control(bytes.substr(i + 2, end - i - 2), end < bytes.size() ? bytes[end] : 0);
        i = end + 1;
      } else if (bytes.compare(i, 3, "\u2580") == 0) {
        Put({foreground_, background_});
        i += 3;
      } else if (bytes.compare(i, 3, "\u2584") == 0) {
        Put({background_, foreground_});
        i += 3;
      } else if (bytes.compare(i, 3, "\u2588") == 0) {
        Put({foreground_, foreground_});
        i += 3;
      } else if (bytes[i] == ' ') {
        Put({background_, background_});
        ++i;
      } else if (bytes[i] == '\n') {
        ++row_;
        ++i;
      } else if (bytes[i] == '\r') {
        column_ = 0;
        ++i;
      } else {
        ADD_FAILURE() << "unexpected byte " << int(bytes[i]);
        ++i;
      }
    }
  }
  const Cell* At(int column, int row) const {
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return nullptr;
    return &cells_[row * kColumns + column];
  }
  bool drawn = false;

 private:
  void Put(const Cell& cell) {
    if (column_ >= 0 && column_ < kColumns && row_ >= 0 && row_ < kRows)
      cells_[row_ * kColumns + column_] = cell;
    ++column_;
    drawn = true;
  }
  void Control(const std::string& parameters, char final) {
    std::vector<int> n;
    for (std::size_t at = 0; at <= parameters.size();) {
      const std::size_t end = std::min(parameters.find(';', at), parameters.size());
      n.push_back(std::atoi(parameters.substr(at, end - at).c_str()));
      at = end + 1;
    }
    if (final == 'H') {
      row_ = std::max(n[0], 1) - 1;
      column_ = (n.size() > 1 ? std::max(n[1], 1) : 1) - 1;
    } else if (final == 'C') {
      column_ += std::max(n[0], 1);
    } else if (final == 'D') {
      column_ -= std::max(n[0], 1);
    } else if (final == 'm') {
      for (std::size_t i = 0; i < n.size(); ++i) {
        if (n[i] == 0) foreground_ = background_ = {};
        if ((n[i] == 38 || n[i] == 48) && i + 4 < n.size() && n[i + 1] == 2) {
          (n[i] == 38 ? foreground_ : background_) = {n[i + 2], n[i + 3], n[i + 4]};
          i += 4;
        } else if ((n[i] == 38 || n[i] == 48) && i + 2 < n.size() && n[i + 1] == 5) {
          ADD_FAILURE() << "an indexed colour in a true-colour picture";
          i += 2;
        }
      }
    }
  }
  std::vector<Cell> cells_;
  Rgb foreground_, background_;
  int column_ = 0, row_ = 0;
};

Rgb PixelAt(const Image& shot, int x, int y) {
  const std::uint8_t* p = &shot.rgb[(std::size_t(y) * shot.width + x) * 3];
  return {p[0], p[1], p[2]};
}

class TrueColourXtermTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frames_ =
        test_support::ExactPages(V10_BINARY, LUMITRAX_OBJECTS_DIR "/torus.v10", kReferenceFrames);
    ASSERT_FALSE(frames_.empty()) << "the renderer failed";
    server_ = std::make_unique<test_support::XServer>(1024, 768);
    ASSERT_TRUE(server_->ok()) << server_->error();
    env_ = test_support::TestEnvironment("dumb", server_->display());
  }

  test_support::CommandResult X(const std::vector<std::string>& argv) {
    return RunCommand(argv, {.env = env_, .patience = seconds(10)});
  }

  // The frame (from 1) whose picture, drawn in either of the places the
  // demo may have chosen, the screenshot shows in every cell; or 0.
  int MatchFrame(const Image& shot, int cell_width, int cell_height) {
    const TerminalPicture places[] = {
        platform::screens::FitTerminalPicture(kColumns, kRows, kColumns * cell_width,
                                              kRows * cell_height, 0),
        platform::screens::FitTerminalPicture(kColumns, kRows, 0, 0, 0)};
    const auto* colours = reinterpret_cast<const std::uint8_t*>(palette.data());
    for (const TerminalPicture& place : places) {
      for (int frame = 0; frame < kReferenceFrames; ++frame) {
        BlockPictureEncoder encoder(TerminalColours::kTrueColour, place);
        std::string bytes;
        encoder.Encode(reinterpret_cast<const std::uint8_t*>(frames_.data()) +
                           std::size_t(frame) * kPagePixels,
                       colours, bytes);
        CellGrid grid;
        grid.Apply(bytes);
        if (!grid.drawn) continue;
        // The middle of each half cell, inside a window border of 0 or 1.
        for (int border = kInnerBorder; border <= kInnerBorder + 1; ++border) {
          bool same = true;
          for (int row = 0; row < kRows && same; ++row)
            for (int column = 0; column < kColumns && same; ++column) {
              const Cell* cell = grid.At(column, row);
              const int x = border + column * cell_width + cell_width / 2;
              const int y = border + row * cell_height;
              same = PixelAt(shot, x, y + cell_height / 4) == cell->upper &&
                     PixelAt(shot, x, y + cell_height * 3 / 4) == cell->lower;
            }
          if (same) return frame + 1;
        }
      }
    }
    return 0;
  }

  std::unique_ptr<test_support::XServer> server_;
  std::vector<std::string> env_;
  std::string frames_;
};

TEST_F(TrueColourXtermTest, ShowsTheExactFrameInDirectColours) {
  test_support::Program xterm(test_support::ProgramOptions{
      .argv = {"xterm", "-fa", "DejaVu Sans Mono", "-fs", "8", "-geometry",
               std::to_string(kColumns) + "x" + std::to_string(kRows), "+sb", "-e", "/bin/sh", "-c",
               "unset DISPLAY COLORTERM; cd " LUMITRAX_OBJECTS_DIR " && exec " LUMITRAX_BINARY},
      .env = env_,
      .terminal = test_support::Terminal::kPipes,
  });
  ASSERT_TRUE(xterm.ok());
  ASSERT_EQ(X({"xdotool", "search", "--sync", "--class", "xterm"}).ShellStatus(), 0);
  // The cells' size from the window's: its columns and rows inside its border.
  int width = 0, height = 0;
  const std::string geometry =
      X({"xdotool", "search", "--class", "xterm", "getwindowgeometry", "--shell"}).out;
  std::sscanf(geometry.c_str() + geometry.find("WIDTH="), "WIDTH=%d", &width);
  std::sscanf(geometry.c_str() + geometry.find("HEIGHT="), "HEIGHT=%d", &height);
  const int cell_width = (width - 2 * kInnerBorder) / kColumns;
  const int cell_height = (height - 2 * kInnerBorder) / kRows;
  ASSERT_GT(cell_width, 2) << geometry;
  ASSERT_GT(cell_height, 4) << geometry;
  X({"xdotool", "mousemove", "200", "200"});  // the window under the pointer has the keys
  std::this_thread::sleep_for(milliseconds(500));
  X({"xdotool", "type", "--delay", "5", "torus.v10\r"});
  std::this_thread::sleep_for(milliseconds(300));
  X({"xdotool", "key", "space"});

  int frame = 0;
  Image shot;
  for (int attempt = 0; attempt < 20 && frame == 0; ++attempt) {
    std::this_thread::sleep_for(milliseconds(200));
    shot = test_support::DecodeXwd(X({"xwd", "-root", "-silent"}).out);
    ASSERT_GT(shot.width, 0) << "no screenshot";
    frame = MatchFrame(shot, cell_width, cell_height);
  }
  const std::string path = ::testing::TempDir() + "truecolour_xterm.ppm";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fprintf(f, "P6 %d %d 255\n", shot.width, shot.height);
    std::fwrite(shot.rgb.data(), 1, shot.rgb.size(), f);
    std::fclose(f);
  }
  std::printf("screenshot: %s\n", path.c_str());
  EXPECT_NE(frame, 0) << "no screenshot showed a true-colour frame of the torus";

  X({"xdotool", "key", "q"});
  EXPECT_TRUE(xterm.WaitForExit(seconds(10)).has_value());
}

}  // namespace
}  // namespace screens_test
