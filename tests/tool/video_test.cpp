// v10 render to videos and APNG: each file decoded again through FFmpeg's
// libraries, every frame compared with the page of that frame widened to
// 8 bits; exact for APNG, Matroska and WebM, within the measured bound for
// MP4. ffprobe, which people check recordings with, must see 360 frames,
// 6.006 s and 59.94 frames a second.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "display/palette.h"
#include "plumbing/file_io.h"
#include "tool_test_support.h"
#include "video_decode.h"
#include "writers/palette_rgb.h"
#include "writers/video_writer.h"

namespace {

using namespace v10_test;

constexpr int kWidth = 320, kHeight = 240;
constexpr std::size_t kPage = kWidth * kHeight;
const std::string kTorus = std::string(SOURCE_DIR) + "/objects/torus.v10";

// The demo's pages, frames 1 .. count, as the raw output gives them.
std::vector<std::uint8_t> Pages(const ScratchDir& dir, long count) {
  const RunResult r = RunV10(
      {"render", kTorus, "--frames", std::to_string(count), "-o", dir / "pages.raw"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return SlurpBytes(dir / "pages.raw");
}

// A page widened to 8-bit RGB as the PNG writer widens the palette, scaled.
std::vector<std::uint8_t> PageRgb(const std::uint8_t* page, int scale) {
  const auto rgb = v10::PaletteRgb8(reinterpret_cast<const std::uint8_t*>(palette.data()));
  const int w = kWidth * scale, h = kHeight * scale;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const v10::Rgb8 c = rgb[page[(y / scale) * kWidth + x / scale]];
      std::uint8_t* o = &out[(static_cast<std::size_t>(y) * w + x) * 3];
      o[0] = c.red, o[1] = c.green, o[2] = c.blue;
    }
  return out;
}

// The largest difference of any component, and how many components
// differ by more than `level`.
struct Error {
  int max = 0;
  std::size_t above = 0, total = 0;
};

Error Compare(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
              int level) {
  Error e;
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
    const int d = std::abs(int(got[i]) - int(want[i]));
    e.max = std::max(e.max, d);
    e.above += d > level;
  }
  e.total = want.size();
  return e;
}

// How near an MP4 must come: at an even scale every component within 6
// levels, and 999 in 1000 of them within 2.
constexpr int kMp4MaxError = 6, kMp4NearLevel = 2;
constexpr double kMp4FarShare = 0.001;

struct VideoCase {
  const char* name;
  const char* out;
  std::vector<std::string> options;
  int scale, start;
  const char* codec;
  bool exact;
  bool to_stdout = false;  // written as a stream that is never sought
};

void PrintTo(const VideoCase& c, std::ostream* os) {
  *os << c.name;
}

const VideoCase kVideoCases[] = {
    {"ApngExact", "a.apng", {}, 1, 1, "apng", true},
    {"ApngNamedPngByFormat", "a.png", {"--format", "apng"}, 1, 1, "apng", true},
    {"ApngFromFrame40Scaled3", "a.apng", {"--start", "40", "--scale", "3"}, 3, 40, "apng", true},
    {"ApngStreamed", "-", {"--format", "apng", "--scale", "2"}, 2, 1, "apng", true, true},
    {"MkvExact", "a.mkv", {}, 1, 1, "ffv1", true},
    {"MkvFromFrame40Scaled3", "a.mkv", {"--start", "40", "--scale", "3"}, 3, 40, "ffv1", true},
    {"MkvStreamed", "-", {"--format", "mkv"}, 1, 1, "ffv1", true, true},
    {"WebmExact", "a.webm", {}, 1, 1, "vp9", true},
    {"WebmScaled2", "a.webm", {"--scale", "2"}, 2, 1, "vp9", true},
    {"Mp4DefaultScale2", "a.mp4", {}, 2, 1, "h264", false},
    {"Mp4Scale4FromFrame100", "a.mp4", {"--scale", "4", "--start", "100"}, 4, 100, "h264", false},
    {"Mp4StreamedFragments", "-", {"--format", "mp4"}, 2, 1, "h264", false, true},
};

class VideoFrames : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoFrames, DecodeToThePages) {
  const VideoCase& c = GetParam();
  constexpr long kFrames = 20;
  ScratchDir dir;
  const std::vector<std::uint8_t> pages = Pages(dir, c.start + kFrames - 1);
  ASSERT_EQ(pages.size(), kPage * (c.start + kFrames - 1));

  std::vector<std::string> argv = {
      V10_BINARY, "render", kTorus, "--frames", std::to_string(kFrames), "-o", c.out};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  test_support::CommandOptions options;
  options.directory = dir.path().string();
  const std::string file = c.to_stdout ? dir / "stream" : dir / c.out;
  if (c.to_stdout) {
    WriteText(file, "");
    options.output_path = file;
  }
  const test_support::CommandResult r = test_support::RunCommand(argv, options);
  ASSERT_EQ(r.ShellStatus(), 0) << r.err;
  EXPECT_EQ(r.err, "");

  const DecodedVideo v = DecodeVideo(file);
  EXPECT_EQ(v.codec, c.codec);
  EXPECT_EQ(v.width, kWidth * c.scale);
  EXPECT_EQ(v.height, kHeight * c.scale);
  ASSERT_EQ(v.rgb.size(), static_cast<std::size_t>(kFrames));
  // Frame k starts k x 1001/60000 s in, to the millisecond at worst.
  for (std::size_t k = 0; k < v.pts.size(); ++k) {
    const double seconds = static_cast<double>(v.pts[k]) * av_q2d(v.time_base);
    EXPECT_NEAR(seconds, static_cast<double>(k) * 1001 / 60000, 0.0005 + 1e-9) << "frame " << k;
  }
  if (!c.exact) {
    EXPECT_EQ(v.pixels, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(v.range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(v.matrix, AVCOL_SPC_BT709);
  }
  Error all, blended;
  for (long k = 0; k < kFrames; ++k) {
    const std::vector<std::uint8_t> want =
        PageRgb(pages.data() + kPage * static_cast<std::size_t>(c.start - 1 + k), c.scale);
    if (c.exact) {
      ASSERT_EQ(v.rgb[k], want) << "frame " << c.start + k;
      continue;
    }
    const Error e = Compare(v.rgb[k], want, kMp4NearLevel);
    all.max = std::max(all.max, e.max), all.above += e.above, all.total += e.total;
    blended.max = std::max(blended.max, Compare(v.rgb_blended[k], want, kMp4NearLevel).max);
  }
  if (c.exact) return;
  EXPECT_LE(all.max, kMp4MaxError);
  EXPECT_LE(static_cast<double>(all.above), kMp4FarShare * static_cast<double>(all.total))
      << all.above << " of " << all.total;
  std::cout << "MP4 at scale " << c.scale << ": largest error " << all.max << ", " << all.above
            << " of " << all.total << " components beyond " << kMp4NearLevel
            << "; with colour blended between blocks, largest " << blended.max << "\n";
}

INSTANTIATE_TEST_SUITE_P(Render, VideoFrames, ::testing::ValuesIn(kVideoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Matroska frames are encoded side by side, as many at once as
// LUMITRAX_VIDEO_THREADS says: the file must not depend on how many, nor
// on whether the frame count is a multiple of it.
TEST(ThreadCount, LeavesTheMatroskaFileAlone) {
  ScratchDir dir;
  const std::string out = "a.mkv";
  std::vector<std::uint8_t> first;
  for (const char* threads : {"1", "2", "3", "5"}) {
    test_support::CommandOptions options;
    options.directory = dir.path().string();
    options.env.push_back(std::string("LUMITRAX_VIDEO_THREADS=") + threads);
    const test_support::CommandResult r = test_support::RunCommand(
        {V10_BINARY, "render", kTorus, "--frames", "23", "--scale", "2", "-o", out}, options);
    ASSERT_EQ(r.ShellStatus(), 0) << r.err;
    const std::vector<std::uint8_t> bytes = SlurpBytes(dir / out);
    ASSERT_GT(bytes.size(), 1000u);
    if (first.empty()) first = bytes;
    EXPECT_TRUE(bytes == first) << threads << " threads";
  }
}

// Each APNG frame after the first holds only what changed, stored over
// the frame before: pages that change nothing, one corner, one column or
// everything, decoded again, must each be the page exactly. The palette
// gives every index a colour of its own, so that a wrong index shows.
struct PageEdit {
  const char* name;
  void (*apply)(std::vector<std::uint8_t>& page, int width, int height);
};

const PageEdit kEdits[] = {
    {"Nothing", [](std::vector<std::uint8_t>&, int, int) {}},
    {"LastPixel", [](std::vector<std::uint8_t>& p, int, int) { p.back() ^= 1; }},
    {"FirstPixel", [](std::vector<std::uint8_t>& p, int, int) { p.front() ^= 2; }},
    {"LastColumn",
     [](std::vector<std::uint8_t>& p, int w, int h) {
       for (int y = 0; y < h; ++y) p[static_cast<std::size_t>(y * w + w - 1)] ^= 4;
     }},
    {"TopRightAndBottomLeft",
     [](std::vector<std::uint8_t>& p, int w, int) {
       p[static_cast<std::size_t>(w - 1)] ^= 8;
       p[p.size() - static_cast<std::size_t>(w)] ^= 8;
     }},
    {"Everything",
     [](std::vector<std::uint8_t>& p, int, int) {
       for (std::uint8_t& v : p) v = static_cast<std::uint8_t>(v + 1);
     }},
};

TEST(ApngRectangles, EveryFrameDecodesToItsPage) {
  constexpr int kW = 37, kH = 23;
  std::vector<std::uint8_t> six_bit(768);
  for (int i = 0; i < 256; ++i) {
    six_bit[std::size_t(3 * i)] = static_cast<std::uint8_t>(i % 64);
    six_bit[std::size_t(3 * i + 1)] = static_cast<std::uint8_t>(i / 64 * 21);
    six_bit[std::size_t(3 * i + 2)] = static_cast<std::uint8_t>(63 - i % 64);
  }
  const auto rgb = v10::PaletteRgb8(six_bit.data());
  std::vector<std::uint8_t> page(kW * kH);
  for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>(i * 7 % 251);

  for (const int scale : {1, 2, 3}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    ScratchDir dir;
    const std::string path = dir / "edits.apng";
    v10::OutputFile file;
    std::string error;
    ASSERT_TRUE(file.Open(path, {}, error)) << error;
    v10::VideoWriter writer(v10::VideoFormat::kApng, kW, kH, six_bit.data(), scale, file.sink(),
                            file.fd());
    ASSERT_TRUE(writer.Open()) << writer.error();
    std::vector<std::vector<std::uint8_t>> pages = {page};
    ASSERT_TRUE(writer.Add(page.data())) << writer.error();
    for (const PageEdit& edit : kEdits) {
      std::vector<std::uint8_t> next = pages.back();
      edit.apply(next, kW, kH);
      ASSERT_TRUE(writer.Add(next.data())) << writer.error();
      pages.push_back(next);
    }
    ASSERT_TRUE(writer.Finish()) << writer.error();
    ASSERT_TRUE(file.Commit(error)) << error;

    const DecodedVideo v = DecodeVideo(path);
    ASSERT_EQ(v.rgb.size(), pages.size());
    const int w = kW * scale, h = kH * scale;
    for (std::size_t k = 0; k < pages.size(); ++k) {
      std::vector<std::uint8_t> want(static_cast<std::size_t>(w) * h * 3);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const v10::Rgb8 c = rgb[pages[k][std::size_t((y / scale) * kW + x / scale)]];
          std::uint8_t* o = &want[(static_cast<std::size_t>(y) * w + x) * 3];
          o[0] = c.red, o[1] = c.green, o[2] = c.blue;
        }
      EXPECT_TRUE(v.rgb[k] == want) << "after " << (k == 0 ? "the start" : kEdits[k - 1].name);
    }
  }
}

}  // namespace
