// v10 render as a recording tool is used: what ffprobe sees in a whole
// spin, numbered PNG names as printf reads them, RGB frames piped into
// ffmpeg with the command line the help shows, and outputs that are whole
// or nothing.
#include <sys/stat.h>

#include <filesystem>

#include "display/palette.h"
#include "tool_test_support.h"
#include "video_decode.h"
#include "writers/frame_names.h"
#include "writers/palette_rgb.h"

namespace {

using namespace v10_test;
namespace fs = std::filesystem;

// The tool runs inside a scratch folder, so the objects are named through SOURCE_DIR while outputs
// can be given as bare file names that land in that folder.
const std::string kTorus = std::string(SOURCE_DIR) + "/objects/torus.v10";
const std::string kCube = std::string(SOURCE_DIR) + "/objects/cube.v10";

// For commands other than v10 itself, such as ffprobe and a shell pipeline. Unlike RunV10 it does
// not put the binary in front of the arguments and leaves the patience at its default.
test_support::CommandResult RunIn(const std::vector<std::string>& argv, const ScratchDir& dir) {
  test_support::CommandOptions options;
  options.directory = dir.path().string();
  return test_support::RunCommand(argv, options);
}

// Sorted, because a directory iterator gives entries in no set order. Callers compare the whole
// list, so a leftover temporary file fails a test just as a missing output does.
std::vector<std::string> Listing(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ProbeCase {
  const char* name;
  const char* out;
  const char* rate;  // the stream's average frame rate as ffprobe prints it
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages,
// where it would otherwise print the struct's raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name;
}

// Matroska and WebM times are whole milliseconds: 6006 ms for 360 frames.
const ProbeCase kProbeCases[] = {
    {"Mp4", "spin.mp4", "60000/1001"},
    {"Apng", "spin.apng", "60000/1001"},
    {"Mkv", "spin.mkv", "19001/317"},
    {"Webm", "spin.webm", "19001/317"},
};

class WholeSpin : public ::testing::TestWithParam<ProbeCase> {};

// The default length is one spin; ffprobe counts its frames and time.
TEST_P(WholeSpin, FfprobeSees360FramesIn6006Ms) {
  const ProbeCase& c = GetParam();
  ScratchDir dir;
  // No --frames here, since the default length is what is being tested.
  const RunResult r = RunV10({"render", kTorus, "--scale", "1", "-o", c.out}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // With -count_frames ffprobe decodes the stream, so nb_read_frames is what is really there and
  // not what a header claims. Without wrappers the output is plain key=value lines.
  const auto probe = RunIn({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                            "stream=nb_read_frames,avg_frame_rate:format=duration", "-of",
                            "default=noprint_wrappers=1", dir / c.out},
                           dir);
  ASSERT_EQ(probe.ShellStatus(), 0) << probe.err;
  // The newline is part of the match: without it, 360 would also be found in 3600.
  EXPECT_NE(probe.out.find("nb_read_frames=360\n"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find(std::string("avg_frame_rate=") + c.rate + "\n"), std::string::npos)
      << probe.out;
  if (std::string(c.name) != "Apng") {
    EXPECT_NE(probe.out.find("duration=6.006000\n"), std::string::npos) << probe.out;
  }
}

// The case name becomes the suffix of the test's name, so names must be unique within a table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Render, WholeSpin, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An APNG says its delays itself, which ffprobe does not add up: every
// frame control chunk holds 1001/60000 s, and the animation loops forever.
TEST(WholeSpin, ApngDelaysAreExact) {
  ScratchDir dir;
  ASSERT_EQ(RunV10({"render", kCube, "--frames", "30", "-o", "a.apng"}, dir.path()).status, 0);
  const std::vector<std::uint8_t> png = SlurpBytes(dir / "a.apng");
  // PNG integers are big-endian. Each of the upper bytes is widened to 32 unsigned bits before its
  // shift, so a high top byte cannot run into the sign bit of an int.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
           std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  auto be16 = [&](std::size_t at) { return png[at] << 8 | png[at + 1]; };
  int controls = 0;
  bool animated = false;
  // After the 8-byte signature each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte
  // CRC: 12 bytes besides the data, which begins at `at + 8`. A 13-byte IHDR at 8 therefore puts
  // the next chunk at 8 + 12 + 13 = 33.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(at);
    const std::string type(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
    // A chunk that claims to run past the end of the file stops the test here, before its fields
    // are read.
    ASSERT_LE(at + 12 + length, png.size());
    if (type == "acTL") {
      animated = true;
      EXPECT_EQ(be32(at + 8), 30u);  // frames
      EXPECT_EQ(be32(at + 12), 0u);  // plays: forever
    }
    if (type == "fcTL") {
      ++controls;
      // In an fcTL chunk the sequence number, width, height and two offsets take 20 bytes; the
      // delay's 16-bit numerator and denominator follow, at 20 and 22.
      EXPECT_EQ(be16(at + 8 + 20), 1001) << "frame " << controls;
      EXPECT_EQ(be16(at + 8 + 22), 60000) << "frame " << controls;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(animated);
  // As many controls as frames means the first image has one too, and so belongs to the animation.
  EXPECT_EQ(controls, 30);
}

TEST(FrameNames, AsPrintfReadsThem) {
  struct Case {
    const char* pattern;
    long frame;
    const char* name;  // nullptr: refused
  };
  // The width is a minimum, so 1234 under %03d keeps its four digits. A pattern without a number
  // is accepted and names the same file for any frame. Some patterns printf would take are refused
  // as well: space padding (%5d), left alignment (%-3d) and a second number.
  const Case cases[] = {
      {"f%d.png", 7, "f7.png"},
      {"f%03d.png", 7, "f007.png"},
      {"f%03d.png", 1234, "f1234.png"},
      {"f%010d.png", 42, "f0000000042.png"},
      {"100%%-%02d.png", 5, "100%-05.png"},
      {"plain%%.png", 5, "plain%.png"},
      {"plain.png", 5, "plain.png"},
      {"f%5d.png", 1, nullptr},
      {"f%x.png", 1, nullptr},
      {"f%.png", 1, nullptr},
      {"f%", 1, nullptr},
      {"f%00d.png", 1, nullptr},
      {"f%021d.png", 1, nullptr},
      {"f%d%d.png", 1, nullptr},
      {"f%-3d.png", 1, nullptr},
  };
  for (const Case& c : cases) {
    v10::FrameNamePattern pattern;
    std::string error;
    const bool ok = v10::ParseFrameNamePattern(c.pattern, pattern, error);
    EXPECT_EQ(ok, c.name != nullptr) << c.pattern << ": " << error;
    // EXPECT_EQ above does not end the case, so a pattern accepted by mistake still gets here; its
    // null name must not be compared with a string.
    if (ok && c.name != nullptr) {
      EXPECT_EQ(v10::FrameFileName(pattern, c.frame), c.name);
    }
    if (!ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(FrameNames, NumberedPngsAreWrittenAndBadNamesAreNot) {
  ScratchDir dir;
  const RunResult r =
      RunV10({"render", kCube, "--start", "9", "--frames", "3", "-o", "f%03d.png"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The number in the name is the frame's own, not a count of files: --start 9 with three frames
  // gives 9, 10 and 11, padded to three digits.
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"f009.png", "f010.png", "f011.png"}));

  ScratchDir escaped;
  ASSERT_EQ(RunV10({"render", kCube, "-o", "100%%.png"}, escaped.path()).status, 0);
  EXPECT_EQ(Listing(escaped), (std::vector<std::string>{"100%.png"}));

  // A fresh folder for each pattern, so that a file found there can only come from that refusal.
  for (const char* bad : {"f%5d.png", "f%s.png", "f%d-%d.png"}) {
    ScratchDir none;
    const RunResult refused = RunV10({"render", kCube, "-o", bad}, none.path());
    EXPECT_EQ(refused.status, 2) << bad;
    EXPECT_NE(refused.err.find("OUT"), std::string::npos) << refused.err;
    EXPECT_TRUE(Listing(none).empty()) << bad;
  }
}

// The help's command line: RGB frames into ffmpeg at 60000/1001, kept
// losslessly, decode to the pages.
TEST(Rgb24, PipedIntoFfmpegAsTheHelpShows) {
  ScratchDir dir;
  constexpr int kFrames = 12;
  const RunResult help = RunV10({"render", "--help"}, dir.path());
  const std::string line =
      "ffmpeg -f rawvideo -pix_fmt rgb24 -s 320x240 -r 60000/1001 -i - OUT.mkv";
  ASSERT_NE(help.out.find(line), std::string::npos) << help.out;
  // The help's command with three changes: errors only, FFV1 so that no pixel is altered, and a
  // real output name.
  const std::string command = std::string(V10_BINARY) + " render " + kTorus + " --frames " +
                              std::to_string(kFrames) +
                              " --format rgb24 -o - | ffmpeg -v error -f rawvideo -pix_fmt rgb24 "
                              "-s 320x240 -r 60000/1001 -i - -c:v ffv1 out.mkv";
  const auto piped = RunIn({"sh", "-c", command}, dir);
  // A pipeline's status is that of its last command, here ffmpeg. A render that stopped early
  // shows up in the frame count below.
  ASSERT_EQ(piped.ShellStatus(), 0) << piped.err;
  ASSERT_EQ(
      RunV10({"render", kTorus, "--frames", std::to_string(kFrames), "-o", "pages.raw"}, dir.path())
          .status,
      0);
  // The raw output is one palette index per pixel, 320 x 240 = 76800 bytes a page, and serves as
  // the reference for the decoded frames.
  const std::vector<std::uint8_t> pages = SlurpBytes(dir / "pages.raw");
  const auto rgb = v10::PaletteRgb8(reinterpret_cast<const std::uint8_t*>(palette.data()));
  const DecodedVideo v = DecodeVideo(dir / "out.mkv");
  ASSERT_EQ(v.rgb.size(), static_cast<std::size_t>(kFrames));
  // A range and not 60000/1001 exactly, because Matroska's millisecond times make the average
  // slightly different, as 19001/317 in the probe cases shows.
  EXPECT_EQ(av_q2d(v.avg_frame_rate) > 59.93 && av_q2d(v.avg_frame_rate) < 59.95, true);
  for (int k = 0; k < kFrames; ++k)
    for (std::size_t i = 0; i < 76800; ++i) {
      const v10::Rgb8 c = rgb[pages[76800 * std::size_t(k) + i]];
      const std::uint8_t* got = &v.rgb[k][3 * i];
      // ASSERT ends the test at the first wrong pixel; EXPECT could report up to 12 x 76800 of
      // them.
      ASSERT_TRUE(got[0] == c.red && got[1] == c.green && got[2] == c.blue)
          << "frame " << k + 1 << " pixel " << i;
    }
}

TEST(Rgb24, ScaledFramesHaveTheirSize) {
  ScratchDir dir;
  ASSERT_EQ(
      RunV10({"render", kCube, "--frames", "2", "--scale", "3", "-o", "a.rgb"}, dir.path()).status,
      0);
  // Two frames of 960 x 720 pixels at 3 bytes each, 4147200 bytes. The .rgb ending alone selects
  // the format.
  EXPECT_EQ(fs::file_size(dir / "a.rgb"), 2u * 960u * 720u * 3u);
}

struct SinkCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const SinkCase& c, std::ostream* os) {
  *os << c.name;
}

// Devices take every format as a stream, under any name.
const SinkCase kDevNull[] = {
    {"Pages", {}},
    {"Rgb24", {"--format", "rgb24"}},
    {"Mp4", {"--format", "mp4"}},
    {"Mkv", {"--format", "mkv"}},
    {"Webm", {"--format", "webm"}},
    {"Apng", {"--format", "apng"}},
    {"Gif", {"--format", "gif"}},
};

class DevNull : public ::testing::TestWithParam<SinkCase> {};

TEST_P(DevNull, IsWrittenLikeAnyDevice) {
  ScratchDir dir;
  // The name has no ending to choose a format by, so the case's --format does it; without one, raw
  // pages are written.
  std::vector<std::string> args = {"render", kCube, "--frames", "3", "-o", "/dev/null"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult r = RunV10(args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Render, DevNull, ::testing::ValuesIn(kDevNull),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that cannot take the bytes fails the run with its reason; a
// file that cannot be made leaves nothing behind.
TEST(VideoOutput, FailuresLeaveNothing) {
  for (const char* format : {"mp4", "mkv", "webm", "apng"}) {
    ScratchDir dir;
    // On Linux /dev/full opens normally and refuses each write with ENOSPC, so the error has to be
    // carried from the write to the exit status.
    const RunResult full = RunV10(
        {"render", kCube, "--frames", "30", "--format", format, "-o", "/dev/full"}, dir.path());
    EXPECT_EQ(full.status, 1) << format;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;

    // The folder `missing` does not exist, so the output cannot be created. Status 1 marks a run
    // that failed, where a refused command line gives 2.
    const std::string out = std::string("missing/clip.") + format;
    const RunResult missing = RunV10({"render", kCube, "-o", out}, dir.path());
    EXPECT_EQ(missing.status, 1) << format;
    EXPECT_NE(missing.err.find(out), std::string::npos) << missing.err;
    // Covers both runs, and also shows that the tool did not create the `missing` folder.
    EXPECT_TRUE(Listing(dir).empty());
  }
}

// An existing recording is replaced only by a whole new one.
TEST(VideoOutput, ReplacesOnlyWhenComplete) {
  ScratchDir dir;
  WriteText(dir / "clip.mkv", "old");
  // chmod ignores the umask, so the old file has exactly 0640. New files usually get 0644, which
  // is why finding 0640 afterwards shows that the mode was carried over.
  chmod((dir / "clip.mkv").c_str(), 0640);
  ASSERT_EQ(RunV10({"render", kCube, "--frames", "5", "-o", "clip.mkv"}, dir.path()).status, 0);
  // The old content was no Matroska file, so five decoded frames can only come from the new
  // recording.
  EXPECT_EQ(DecodeVideo(dir / "clip.mkv").rgb.size(), 5u);
  EXPECT_EQ(fs::status(dir / "clip.mkv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"clip.mkv"}));
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  // Looked for anywhere in standard error, so the tool may print more around it.
  const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

// `x` and `-` have no known ending, so those cases turn on --format or on the raw default, while
// the `clip` names are judged by their ending.
const UsageCase kUsage[] = {
    {"UnknownFormat", {"--format", "mp5", "-o", "x"}, "unknown format 'mp5'; did you mean 'mp4'?"},
    {"NumberedVideo", {"-o", "clip%03d.mp4"}, "only PNG frames are numbered"},
    {"PngToStdout", {"--format", "png", "-o", "-"}, "PNG frames go to files"},
    {"ScaleForPages", {"--scale", "2", "-o", "-"}, "--scale applies to every format but raw"},
    {"UnknownEnding", {"-o", "clip.avi"}, "OUT must end in .mp4, .mkv, .webm, .apng"},
};

class RecordingUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(RecordingUsage, ExitTwoAndNoFile) {
  ScratchDir dir;
  std::vector<std::string> args = {"render", kCube};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult r = RunV10(args, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  // Some of these cases name a file that could have been created, so an empty folder shows the
  // refusal left none behind.
  EXPECT_TRUE(Listing(dir).empty());
}

INSTANTIATE_TEST_SUITE_P(Render, RecordingUsage, ::testing::ValuesIn(kUsage),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
