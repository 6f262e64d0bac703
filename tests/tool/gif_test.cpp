// v10 render to GIF: decoded again with giflib, every kept frame must equal
// the raw page of that frame, pixel for pixel and colour for colour.
#include <gif_lib.h>

#include <cstring>

#include "display/palette.h"
#include "tool_test_support.h"
#include "writers/gif_writer.h"
#include "writers/png_writer.h"

namespace {

using namespace v10_test;

// The size of one unscaled frame; a page holds one palette index per pixel, 76800 bytes in all.
constexpr int kWidth = 320, kHeight = 240;
constexpr std::size_t kPage = kWidth * kHeight;

// A GIF as a viewer would show it. `frames` and `delays` run in step, one entry for each image in
// the file, with the delays in hundredths of a second.
struct Decoded {
  int width = 0, height = 0;
  bool loops = false;
  std::vector<std::vector<std::uint8_t>> frames;  // whole canvases after each image
  std::vector<int> delays;
  std::vector<std::uint8_t> colours;  // 256 x RGB of the global map
};

// Feeds giflib from memory. The bytes are borrowed, and both they and the Reader must outlive the
// GifFileType, which keeps a pointer to the Reader as its UserData.
struct Reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
  // Static because giflib takes a plain C function pointer. Near the end it hands over only what
  // is left, and giflib takes a short count as a failed read, so a truncated file becomes an
  // error.
  static int Read(GifFileType* gif, GifByteType* out, int length) {
    auto* self = static_cast<Reader*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(length), self->bytes->size() - self->at);
    std::memcpy(out, self->bytes->data() + self->at, n);
    self->at += n;
    return static_cast<int>(n);
  }
};

// Reads the whole file with giflib, then paints the images one over another. It returns a value,
// so ASSERT_ macros cannot be used here; failures are recorded with ADD_FAILURE and the caller
// gets an empty or partly filled result.
Decoded Decode(const std::vector<std::uint8_t>& bytes) {
  Decoded d;
  Reader reader{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, &Reader::Read, &error);
  if (gif == nullptr) {
    ADD_FAILURE() << GifErrorString(error);
    return d;
  }
  // A failed slurp leaves the handle open, so it still has to be closed before returning.
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return d;
  }
  d.width = gif->SWidth;
  d.height = gif->SHeight;
  if (gif->SColorMap != nullptr)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      d.colours.insert(d.colours.end(), {c.Red, c.Green, c.Blue});
    }
  // Not cleared between images: one may cover only the rectangle that changed, and the rest must
  // show through from those before it.
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(d.width) * d.height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      // The application block that asks viewers to loop. Its length is tested first so that memcmp
      // stays within the block.
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0)
        d.loops = true;
    }
    GraphicsControlBlock control{};
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
    // Painting over the old canvas is right only when nothing is disposed of and no colour is
    // transparent, so both are checked for each image.
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
    d.delays.push_back(control.DelayTime);
    const GifImageDesc& r = image.ImageDesc;
    EXPECT_FALSE(r.Interlace);
    EXPECT_LE(r.Left + r.Width, d.width);
    EXPECT_LE(r.Top + r.Height, d.height);
    for (int y = 0; y < r.Height; ++y)
      for (int x = 0; x < r.Width; ++x)
        canvas[static_cast<std::size_t>(r.Top + y) * d.width + r.Left + x] =
            image.RasterBits[static_cast<std::size_t>(y) * r.Width + x];
    // Stores a copy of the full canvas, so each entry can be compared directly with a raw page.
    d.frames.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return d;
}

// Enlarges a page by repeating pixels, each becoming a k x k block. With k = 2, output pixel (5,
// 3) comes from (2, 1), which is index 1 * 320 + 2 = 322 of the page.
std::vector<std::uint8_t> Scaled(const std::uint8_t* page, int k) {
  std::vector<std::uint8_t> out(kPage * k * k);
  for (int y = 0; y < kHeight * k; ++y)
    for (int x = 0; x < kWidth * k; ++x)
      out[static_cast<std::size_t>(y) * kWidth * k + x] = page[(y / k) * kWidth + x / k];
  return out;
}

struct GifCase {
  const char* name;
  std::vector<std::string> options;
  // What the options, or their defaults, should lead to. Nothing derives these from `options`, so
  // the two must be kept in agreement by hand.
  int rate, scale, start;
};

// Test names and failure messages show the row by its name.
void PrintTo(const GifCase& c, std::ostream* os) {
  *os << c.name;
}

const GifCase kGifCases[] = {
    {"Default30", {}, 30, 1, 1},
    {"Rate50", {"--gif-rate", "50"}, 50, 1, 1},
    {"ScaledTwice", {"--scale", "2"}, 30, 2, 1},
    {"FromFrame5", {"--start", "5"}, 30, 1, 5},
};

class GifFrames : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifFrames, DecodeToTheRawPages) {
  const GifCase& c = GetParam();
  constexpr int kFrames = 14;
  ScratchDir dir;
  const std::string object = std::string(SOURCE_DIR) + "/objects/torus.v10";
  // The reference is rendered from frame 1 without --start, so that option is tested against
  // something that does not depend on it. For FromFrame5 that takes 5 + 14 - 1 = 18 frames.
  const RunResult raw = RunV10(
      {"render", object, "--frames", std::to_string(c.start + kFrames - 1), "-o", dir / "all.raw"},
      dir.path());
  ASSERT_EQ(raw.status, 0) << raw.err;
  std::vector<std::string> args = {"render", object,       "--frames", std::to_string(kFrames),
                                   "-o",     dir / "a.gif"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const RunResult r = RunV10(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  const std::vector<std::uint8_t> bytes = SlurpBytes(dir / "a.gif");
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  const Decoded d = Decode(bytes);
  EXPECT_EQ(d.width, kWidth * c.scale);
  EXPECT_EQ(d.height, kHeight * c.scale);
  EXPECT_TRUE(d.loops);
  ASSERT_EQ(d.colours.size(), 768u);
  // Each 6-bit component widened so that 0 stays 0 and 63 becomes 255.
  for (int i = 0; i < 768; ++i) {
    // The top two bits are repeated at the bottom: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 =
    // 130.
    const int c = palette[i];
    ASSERT_EQ(d.colours[i], (c << 2) | (c >> 4)) << "component " << i;
  }

  const std::vector<std::uint8_t> pages = SlurpBytes(dir / "all.raw");
  ASSERT_EQ(pages.size(), kPage * (c.start + kFrames - 1));
  std::size_t image = 0;
  for (int k = 0; k < kFrames; ++k) {
    // The delay depends on the count from the first frame rendered, not on the frame's own number.
    // A delay of 0 means that the frame is left out, so `image` moves on only for kept ones: 7 of
    // the 14 at rate 30, and 12 at rate 50.
    const int delay = v10::GifDelayFor(c.rate, k);
    if (delay == 0) continue;
    ASSERT_LT(image, d.frames.size());
    // Frames are numbered from 1 and pages from 0, so with start 5 the first frame compared is
    // page 4.
    const std::uint8_t* page = pages.data() + kPage * (c.start - 1 + k);
    EXPECT_EQ(d.frames[image], Scaled(page, c.scale)) << "frame " << c.start + k;
    EXPECT_EQ(d.delays[image], delay);
    ++image;
  }
  // The loop checks only the images it expects; this catches extra ones at the end.
  EXPECT_EQ(image, d.frames.size());
}

INSTANTIATE_TEST_SUITE_P(Render, GifFrames, ::testing::ValuesIn(kGifCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GifDelays, ThirtyAndFiftyFramesASecond) {
  // 30 a second: every second frame, 3 + 3 + 4 hundredths for three kept.
  const int thirty[] = {3, 0, 3, 0, 4, 0, 3, 0, 3, 0, 4, 0};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(v10::GifDelayFor(30, k), thirty[k]) << k;
  // 50 a second: five of every six, 2 hundredths each.
  const int fifty[] = {2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 0};
  for (int k = 0; k < 12; ++k) EXPECT_EQ(v10::GifDelayFor(50, k), fifty[k]) << k;
  // 60 frames of the demo make one second either way.
  int thirty_total = 0, fifty_total = 0;
  // Six frames take 10 hundredths at either rate, 3 + 3 + 4 or 5 x 2, so sixty take 100.
  for (int k = 0; k < 60; ++k)
    thirty_total += v10::GifDelayFor(30, k), fifty_total += v10::GifDelayFor(50, k);
  EXPECT_EQ(thirty_total, 100);
  EXPECT_EQ(fifty_total, 100);
}

TEST(GifWriter, StillFramesKeepTheirDelay) {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> page(kPage, 0);
  page[1234] = 40;
  {
    // The inner scope ends the animation before `bytes` is decoded.
    v10::GifAnimation gif(v10::BufferSink(bytes), kWidth, kHeight,
                          reinterpret_cast<const std::uint8_t*>(palette.data()), 1);
    ASSERT_TRUE(gif.Add(page.data(), 3));
    // An unchanged page must still become an image of its own with its delay of 4, not vanish or
    // be merged into its neighbour.
    ASSERT_TRUE(gif.Add(page.data(), 4));  // nothing changed
    // Only the last pixel differs now, yet the third canvas must equal the whole page, including
    // pixel 1234 that was painted two images before.
    page[kPage - 1] = 41;
    ASSERT_TRUE(gif.Add(page.data(), 3));
    ASSERT_TRUE(gif.Finish());
  }
  const Decoded d = Decode(bytes);
  ASSERT_EQ(d.frames.size(), 3u);
  EXPECT_EQ(d.delays, (std::vector<int>{3, 4, 3}));
  EXPECT_EQ(d.frames[2], page);
}

TEST(GifWriter, AFailingSinkIsAnError) {
  std::vector<std::uint8_t> page(kPage, 7);
  // This sink refuses all data. The test does not fix whether the failure shows in Add or in
  // Finish, only that one of them reports it and error() has a text.
  v10::GifAnimation gif([](std::span<const std::uint8_t>) { return false; }, kWidth, kHeight,
                        reinterpret_cast<const std::uint8_t*>(palette.data()), 1);
  const bool added = gif.Add(page.data(), 3);
  const bool finished = gif.Finish();
  EXPECT_FALSE(added && finished);
  EXPECT_FALSE(gif.error().empty());
}

TEST(Render, StartSkipsTheFirstFrames) {
  ScratchDir dir;
  const std::string object = std::string(SOURCE_DIR) + "/objects/cube.v10";
  ASSERT_EQ(RunV10({"render", object, "--frames", "7", "-o", dir / "all.raw"}, dir.path()).status,
            0);
  // These are frames 5, 6 and 7, the last three of the seven above, so they begin four pages into
  // all.raw.
  ASSERT_EQ(RunV10({"render", object, "--start", "5", "--frames", "3", "-o", dir / "tail.raw"},
                   dir.path())
                .status,
            0);
  const std::vector<std::uint8_t> all = SlurpBytes(dir / "all.raw"),
                                  tail = SlurpBytes(dir / "tail.raw");
  ASSERT_EQ(tail.size(), 3 * kPage);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.begin() + 4 * kPage));
}

TEST(Render, ScaledPngIsLarger) {
  ScratchDir dir;
  const std::string object = std::string(SOURCE_DIR) + "/objects/cube.v10";
  ASSERT_EQ(RunV10({"render", object, "--scale", "3", "-o", dir / "f.png"}, dir.path()).status, 0);
  const std::vector<std::uint8_t> png = SlurpBytes(dir / "f.png");
  ASSERT_GT(png.size(), 24u);
  // PNG stores numbers with the highest byte first. The width is at 16, after the 8-byte signature
  // and the 4-byte length and 4-byte type of the IHDR chunk, and the height follows it; three
  // times 320 x 240 is 960 x 720.
  auto be32 = [&](std::size_t at) {
    return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  };
  EXPECT_EQ(be32(16), 960);  // IHDR width
  EXPECT_EQ(be32(20), 720);  // and height
}

// A render command line that must be refused. `args` follow the object's name, and `message` need
// only be a part of standard error.
struct RenderUsage {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

// Test names and failure messages show the row by its name.
void PrintTo(const RenderUsage& c, std::ostream* os) {
  *os << c.name;
}

const RenderUsage kRenderUsage[] = {
    {"ScaleForRaw", {"--scale", "2", "-o", "x.raw"}, "--scale applies to every format but raw"},
    {"RateForPng", {"--gif-rate", "50", "-o", "x.png"}, "--gif-rate applies to GIF only"},
    {"RateNotOffered", {"--gif-rate", "40", "-o", "x.gif"}, "--gif-rate takes 30 or 50"},
    {"ScaleZero", {"--scale", "0", "-o", "x.gif"}, "--scale takes"},
    {"StartZero", {"--start", "0", "-o", "x.gif"}, "--start takes"},
    {"UnknownOutput", {"-o", "x.bmp"}, "OUT must end in"},
};

class RenderUsageErrors : public ::testing::TestWithParam<RenderUsage> {};

TEST_P(RenderUsageErrors, ExitTwo) {
  ScratchDir dir;
  std::vector<std::string> args = {"render", std::string(SOURCE_DIR) + "/objects/cube.v10"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult r = RunV10(args, dir.path());
  // Status 2 marks a mistake in the command line, as in the table of cli_test.cpp, where a file
  // that info cannot read gives 1 instead.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cli, RenderUsageErrors, ::testing::ValuesIn(kRenderUsage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
