// The page as the window shows it: every page pixel a square at the largest
// whole factor that fits, centred, black all round, in windows of any size;
// and a page that changed in a few pixels drawn again only there, with the
// same result as drawing it whole; and pictures shown from a few buffers in
// turn, each drawn again only where it differs, with the display told enough
// that what it shows is always the latest page.
#include "platform/screens/window_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::screens {
namespace {

constexpr std::uint32_t kBlack = 0xff000000;
constexpr std::uint32_t kUntouched = 0x12345678u;

struct Area {
  int width, height;
  std::vector<std::uint32_t> pixels;  // rows of width + 4, the last 4 never written
  int pitch() const { return width + 4; }
  explicit Area(int w, int h) : width(w), height(h), pixels(std::size_t((w + 4) * h), kUntouched) {}
  std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * pitch() + x)]; }
};

class WindowPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 320 * 240; ++i) page_[i] = static_cast<std::uint8_t>(i * 7 % 251 + 1);
    for (std::uint32_t i = 0; i < 256; ++i) colours_[i] = 0xff000000u | i * 0x010203u;
  }
  Rect Draw(WindowPicture& picture, Area& area, bool whole = false) {
    return picture.Draw(page_, colours_, reinterpret_cast<std::uint8_t*>(area.pixels.data()),
                        area.width, area.height, area.pitch() * 4, kBlack, whole);
  }
  // What the area must show: the page at `scale` from (x0, y0), black round it.
  std::string Wrong(const Area& area, int scale, int x0, int y0) const {
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width + 4; ++x) {
        std::uint32_t want = kUntouched;
        if (x < area.width) {
          const int px = x - x0, py = y - y0;
          const bool inside = px >= 0 && py >= 0 && px < 320 * scale && py < 240 * scale;
          want = inside ? colours_[page_[py / scale * 320 + px / scale]] : kBlack;
        }
        if (area.at(x, y) != want)
          return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
    return "";
  }

  std::uint8_t page_[320 * 240] = {};
  std::uint32_t colours_[256] = {};
};

struct SizeCase {
  const char* name;
  int width, height;
  int scale, x, y;  // the factor and where the page's top left lands
};

class WindowSizes : public WindowPictureTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WindowSizes, LargestWholeFactorCentredOnBlack) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(WindowPictureRect(c.width, c.height), (Rect{c.x, c.y, 320 * c.scale, 240 * c.scale}));
  Area area(c.width, c.height);
  WindowPicture picture;
  EXPECT_EQ(Draw(picture, area), (Rect{0, 0, c.width, c.height}));
  EXPECT_EQ(Wrong(area, c.scale, c.x, c.y), "");
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowSizes,
                         ::testing::Values(SizeCase{"PageSize", 320, 240, 1, 0, 0},
                                           SizeCase{"Thrice", 960, 720, 3, 0, 0},
                                           SizeCase{"WideShortStaysOnce", 1000, 400, 1, 340, 80},
                                           SizeCase{"SquareTwice", 700, 700, 2, 30, 110},
                                           SizeCase{"BigFourTimes", 1500, 1150, 4, 110, 95},
                                           SizeCase{"BeyondFourSix", 1920, 1440, 6, 0, 0},
                                           SizeCase{"OddBands", 333, 241, 1, 6, 0},
                                           SizeCase{"OneShortOfTwice", 639, 480, 1, 159, 120},
                                           SizeCase{"SmallerThanThePageCutOff", 200, 100, 1, -60,
                                                    -70}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChangeCase {
  const char* name;
  Rect changed;  // page pixels given a new index
};

class PageChanges : public WindowPictureTest, public ::testing::WithParamInterface<ChangeCase> {};

// Drawn after the page before, the changed page must look exactly as drawn
// whole, and the rectangle reported must be the changed pixels enlarged.
TEST_P(PageChanges, OnlyTheChangedRectangleIsDrawnAndReported) {
  const Rect& changed = GetParam().changed;
  for (const auto& [width, height] : {std::pair{1500, 1150}, std::pair{200, 100}}) {
    Area area(width, height);
    WindowPicture picture;
    Draw(picture, area);
    for (int y = changed.y; y < changed.y + changed.h; ++y)
      for (int x = changed.x; x < changed.x + changed.w; ++x) page_[y * 320 + x] ^= 0x55;
    const Rect box = WindowPictureRect(width, height);
    const int s = box.w / 320;
    const int x0 = std::max(box.x + changed.x * s, 0), y0 = std::max(box.y + changed.y * s, 0);
    const int x1 = std::min(box.x + (changed.x + changed.w) * s, width);
    const int y1 = std::min(box.y + (changed.y + changed.h) * s, height);
    const Rect want = x1 > x0 && y1 > y0 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
    EXPECT_EQ(Draw(picture, area), want) << width << " x " << height;
    EXPECT_EQ(Wrong(area, s, box.x, box.y), "") << width << " x " << height;
    // The parts: bands of whole page lines, one after the other, that make
    // up the rectangle reported.
    Rect all;
    int below = 0;
    for (const Rect& part : picture.changed_parts()) {
      EXPECT_GE(part.y, below) << width << " x " << height;
      below = part.y + part.h;
      all = RectUnion(all, part);
    }
    EXPECT_EQ(all, want) << width << " x " << height;
    SetUp();
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageChanges,
                         ::testing::Values(ChangeCase{"TopLeftPixel", {0, 0, 1, 1}},
                                           ChangeCase{"BottomRightPixel", {319, 239, 1, 1}},
                                           ChangeCase{"ABoxInTheMiddle", {101, 57, 123, 99}},
                                           ChangeCase{"AThinColumn", {200, 0, 1, 240}},
                                           ChangeCase{"AWholeLine", {0, 120, 320, 1}},
                                           ChangeCase{"TheWholePage", {0, 0, 320, 240}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Changes far apart go as rectangles of their own, not the one round both.
TEST_F(WindowPictureTest, ChangesInBandsFarApartAreReportedApart) {
  Area area(1280, 960);
  WindowPicture picture;
  Draw(picture, area);
  page_[0] ^= 0x55;
  page_[239 * 320 + 319] ^= 0x55;
  page_[100 * 320 + 40] ^= 0x55;
  page_[101 * 320 + 50] ^= 0x55;
  EXPECT_EQ(Draw(picture, area), (Rect{0, 0, 1280, 960}));
  const std::vector<Rect> parts(picture.changed_parts().begin(), picture.changed_parts().end());
  EXPECT_EQ(parts, (std::vector<Rect>{{0, 0, 4, 4}, {160, 400, 44, 8}, {1276, 956, 4, 4}}));
  EXPECT_EQ(Wrong(area, 4, 0, 0), "");
  EXPECT_EQ(Draw(picture, area), Rect{});
  EXPECT_TRUE(picture.changed_parts().empty());
}

// At a scale of four the squares go eight page pixels at a time where the
// processor has AVX2, the rest one by one: both forms, for runs of every
// length round a multiple of eight, at the page's edges too, must draw
// exactly what the page holds.
TEST_F(WindowPictureTest, SquaresOfFourInLanesOrOneByOneAlike) {
  struct Run {
    int x, w;
  };
  constexpr Run kRuns[] = {{0, 1},  {0, 7},  {0, 8},    {1, 9},   {3, 15},
                           {5, 16}, {7, 17}, {300, 20}, {312, 8}, {0, 320}};
  for (const bool lanes : {false, true}) {
    const bool before = AllowWindowLanes(lanes);
    for (const Run& run : kRuns) {
      SetUp();
      Area area(1300, 970);  // the page at (10, 5)
      WindowPicture picture;
      Draw(picture, area);
      ASSERT_EQ(Wrong(area, 4, 10, 5), "") << "lanes " << lanes;
      for (int y = 100; y < 103; ++y)
        for (int x = run.x; x < run.x + run.w; ++x) page_[y * 320 + x] ^= 0x5a;
      EXPECT_EQ(Draw(picture, area), (Rect{10 + 4 * run.x, 5 + 400, 4 * run.w, 12}));
      EXPECT_EQ(Wrong(area, 4, 10, 5), "")
          << "lanes " << lanes << ", run at " << run.x << " of " << run.w;
    }
    AllowWindowLanes(before);
  }
}

TEST_F(WindowPictureTest, TheSamePageAgainChangesNothing) {
  Area area(960, 720);
  WindowPicture picture;
  Draw(picture, area);
  EXPECT_EQ(Draw(picture, area), Rect{});
  EXPECT_EQ(Draw(picture, area, /*whole=*/true), (Rect{0, 0, 960, 720}));
}

// What invalidates the picture drawn before: all of it is drawn again.
TEST_F(WindowPictureTest, NewColoursOrANewAreaRedrawTheWhole) {
  WindowPicture picture;
  Area area(960, 720);
  Draw(picture, area);
  colours_[page_[0]] ^= 0x00ffffff;
  EXPECT_EQ(Draw(picture, area), (Rect{0, 0, 960, 720}));
  EXPECT_EQ(Wrong(area, 3, 0, 0), "");

  Area bigger(1500, 1150);
  EXPECT_EQ(Draw(picture, bigger), (Rect{0, 0, 1500, 1150}));
  EXPECT_EQ(Wrong(bigger, 4, 110, 95), "");

  // A new area of the same size elsewhere in memory (a surface made again).
  Area again(1500, 1150);
  EXPECT_EQ(Draw(picture, again), (Rect{0, 0, 1500, 1150}));
  EXPECT_EQ(Wrong(again, 4, 110, 95), "");
}

struct TurnCase {
  const char* name;
  std::vector<int> order;  // the buffer each page is shown from
};

class BuffersInTurn : public WindowPictureTest, public ::testing::WithParamInterface<TurnCase> {};

// A display that takes only the damage told from each buffer shown must show
// each page exactly. The pages change a box that comes and goes (so a pixel
// is often back to what a buffer two pictures ago held) and one that moves.
TEST_P(BuffersInTurn, TheDisplayShowsEachPageExactly) {
  constexpr int kWidth = 700, kHeight = 500;  // twice, at (30, 10)
  std::vector<Area> buffers;
  std::vector<WindowPicture> pictures(DamageBook::kMostBuffers);
  for (std::size_t i = 0; i < DamageBook::kMostBuffers; ++i) buffers.emplace_back(kWidth, kHeight);
  Area display(kWidth, kHeight);
  DamageBook book;
  const std::vector<int>& order = GetParam().order;
  for (std::size_t n = 0; n < order.size(); ++n) {
    SetUp();
    if (n % 2 == 1)
      for (int y = 40; y < 60; ++y)
        for (int x = 100; x < 130; ++x) page_[y * 320 + x] = 9;
    for (int y = 150; y < 160; ++y)
      for (int x = 0; x < 12; ++x) page_[y * 320 + static_cast<int>(n * 7 % 300) + x] = 200;
    const auto b = static_cast<std::size_t>(order[n]);
    const Rect damage = book.Shown(b, Draw(pictures[b], buffers[b]));
    for (int y = damage.y; y < damage.y + damage.h; ++y)
      for (int x = damage.x; x < damage.x + damage.w; ++x)
        display.pixels[std::size_t(y * display.pitch() + x)] = buffers[b].at(x, y);
    ASSERT_EQ(Wrong(display, 2, 30, 10), "") << "page " << n << " from buffer " << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Turns, BuffersInTurn,
                         ::testing::Values(TurnCase{"OneBuffer", {0, 0, 0, 0, 0}},
                                           TurnCase{"TwoInTurn", {0, 1, 0, 1, 0, 1, 0, 1}},
                                           TurnCase{"ThreeInTurn", {0, 1, 2, 0, 1, 2, 0, 1, 2}},
                                           TurnCase{"OneHeldForAWhile",
                                                    {0, 1, 2, 1, 2, 1, 2, 0, 1, 0, 3, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RectUnion, HoldsBothAndTakesNoneAsNothing) {
  EXPECT_EQ(RectUnion(Rect{}, Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(RectUnion(Rect{1, 2, 3, 4}, Rect{}), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(RectUnion(Rect{0, 10, 5, 5}, Rect{20, 0, 2, 2}), (Rect{0, 0, 22, 15}));
}

}  // namespace
}  // namespace platform::screens
