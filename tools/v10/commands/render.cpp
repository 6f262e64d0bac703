// v10 render: the program's set-up and frame loop on one object, headless,
// with no dialogue and no retrace waits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "display/kit.h"
#include "frame/frame.h"
#include "object/object.h"
#include "plumbing/file_io.h"
#include "plumbing/progress.h"
#include "writers/frame_names.h"
#include "writers/gif_writer.h"
#include "writers/palette_rgb.h"
#include "writers/png_writer.h"
#include "writers/video_writer.h"

namespace v10 {

namespace {

// Runs the frame loop on one object without a display and writes the pages it shows. RunRender has
// ParseRenderOptions turn the arguments into a RenderOptions, loads the object into the global
// Object, sets up the scene and opens a FrameOutput. Each pass of the loop draws a frame, flips
// the page and, from the start frame on, hands the visible page to FrameOutput, which passes it to
// the writer for the chosen kind. Finish has to follow the last frame, because it completes the
// animation or video and commits the file.
constexpr const char* kRenderHelp =
    "Usage: v10 render OBJECT.v10 [--frames N] [--start K] [--scale S] [--gif-rate 30|50]\n"
    "                  [--format F] [-q] [-f] -o OUT\n"
    "\n"
    "Runs the demo's set-up and frame loop on OBJECT without a display and\n"
    "writes the pages shown after frames K .. K+N-1 (K defaults to 1: the\n"
    "first K-1 frames are drawn but not written). N defaults to 360, one whole\n"
    "spin, for animations and videos, which then loop seamlessly; to 1 for\n"
    "pages and PNGs.\n"
    "\n"
    "The format comes from OUT's ending (matched without regard to case), or\n"
    "from --format F:\n"
    "  .mp4   mp4    H.264 video at 59.94 (60000/1001) frames a second, for\n"
    "                sharing: browsers and phones play it. --scale defaults to 2.\n"
    "  .mkv   mkv    FFV1 lossless RGB in Matroska: an exact archive.\n"
    "  .webm  webm   VP9 lossless RGB in WebM: exact, and browsers play it.\n"
    "  .apng  apng   animated PNG, looping, delays of 1001/60000 s: exact.\n"
    "  .gif   gif    animated GIF, looping, with the exact palette.\n"
    "  .png   png    an indexed-colour PNG of the last frame; a name with %d\n"
    "                or %0Nd (the frame number, N digits) writes one PNG a\n"
    "                frame, as printf reads it; %% is one '%'.\n"
    "  .raw   raw    pages of 76800 bytes, one palette index a pixel.\n"
    "  .rgb   rgb24  frames of 320x240x3 bytes (times the scale), red, green\n"
    "                and blue a pixel, row by row: for a pipe, as in\n"
    "    v10 render OBJECT.v10 --frames 360 --format rgb24 -o - |\n"
    "      ffmpeg -f rawvideo -pix_fmt rgb24 -s 320x240 -r 60000/1001 -i - OUT.mkv\n"
    "'-' is standard output (raw pages unless --format says otherwise); so is\n"
    "any existing device or FIFO without one of these endings (/dev/null).\n"
    "Standard output that is a terminal is refused unless -f (--force) is given.\n"
    "\n"
    "Matroska and WebM keep times in whole milliseconds: each frame's time is\n"
    "the nearest one, and the track's default duration gives the rate.\n"
    "A video written to a pipe or device is a stream: an MP4 is then\n"
    "fragmented, a Matroska file has no index.\n";

// After the MP4 note.
constexpr const char* kRenderHelpEnd =
    "GIF delays are whole hundredths of a second, so the demo's rate cannot be\n"
    "  stored: at --gif-rate 30 (the default) every second frame is kept with\n"
    "  delays 3, 3, 4 cs repeating; at 50, five frames of every six with 2 cs.\n"
    "--scale S enlarges every format but raw pages S times (1 to 8), pixel for\n"
    "pixel. A progress bar appears on standard error when it is a terminal,\n"
    "unless -q (--quiet) is given.\n"
    "A pipe that the frames go into is enlarged to hold several of them.\n";

// Frames from which rendering shows progress.
constexpr long kProgressFrames = 100;
// A pipe this large holds a dozen pages, so the reader and the renderer
// seldom wait for each other; the kernel may grant less.
constexpr int kPipeBytes = 1 << 20;
// One whole spin: frame 361 is frame 1 again.
constexpr long kSpinFrames = 360;

// kNumberedPng has no row in kFormats: ParseRenderOptions turns kPng into it when OUT holds a
// frame number. kVideo covers four formats, which RenderOptions::video tells apart.
enum class OutputKind { kRaw, kRgb24, kPng, kNumberedPng, kGif, kVideo };

// The defaults suit raw pages; ParseRenderOptions changes some of them once the kind is known,
// where the option was not given.
struct RenderOptions {
  std::string object_path;
  std::string out;
  OutputKind kind = OutputKind::kRaw;
  VideoFormat video = VideoFormat::kMp4;
  FrameNamePattern png_names;
  bool to_stdout = false;
  long frames = 1;
  long start = 1;
  long scale = 1;
  long gif_rate = 30;
  bool quiet = false;
};

struct FormatName {
  std::string_view name, ending;
  OutputKind kind;
  VideoFormat video;
};

// Where the kind is not kVideo, the last value is a filler that no writer uses. The usage message
// about OUT's ending spells the endings out again, so a new row has to be added there too.
constexpr FormatName kFormats[] = {
    {"mp4", ".mp4", OutputKind::kVideo, VideoFormat::kMp4},
    {"mkv", ".mkv", OutputKind::kVideo, VideoFormat::kMkv},
    {"webm", ".webm", OutputKind::kVideo, VideoFormat::kWebm},
    {"apng", ".apng", OutputKind::kVideo, VideoFormat::kApng},
    {"gif", ".gif", OutputKind::kGif, VideoFormat::kMp4},
    {"png", ".png", OutputKind::kPng, VideoFormat::kMp4},
    {"raw", ".raw", OutputKind::kRaw, VideoFormat::kMp4},
    {"rgb24", ".rgb", OutputKind::kRgb24, VideoFormat::kMp4},
};

// An existing device or FIFO takes a stream under any name.
bool IsDeviceOrFifo(const std::string& path) {
  // stat follows symbolic links, so a link to a device counts as the device. It fails on a path
  // that does not exist, so a new file with an unknown ending is not taken for a stream.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ||
                                          S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// False, after a usage error, when the arguments make no sense together.
bool ParseRenderOptions(Args args, RenderOptions& o, int& status) {
  ParsedArgs a;
  if (!ParseArgs("render", args,
                 {{"-o", true},
                  {"--frames", true},
                  {"--start", true},
                  {"--scale", true},
                  {"--gif-rate", true},
                  {"--format", true},
                  {"-q", false},
                  {"--quiet", false},
                  {"-f", false},
                  {"--force", false}},
                 a, status))
    return false;
  auto usage = [&](const std::string& message) {
    status = UsageError("render", message);
    return false;
  };
  if (a.help) {
    PrintHelp((std::string(kRenderHelp) + kMp4ErrorNote + kRenderHelpEnd).c_str());
    // False here means stop, not failure: RunRender returns this status, so asking for help exits
    // with success.
    status = kExitOk;
    return false;
  }
  if (a.Has("--frames") && !ParseCount(a.Value("--frames"), 1, 1'000'000, o.frames))
    return usage("--frames takes a whole number from 1 to 1000000");
  if (a.Has("--start") && !ParseCount(a.Value("--start"), 1, 1'000'000, o.start))
    return usage("--start takes a whole number from 1 to 1000000");
  if (a.Has("--scale") && !ParseCount(a.Value("--scale"), 1, 8, o.scale))
    return usage("--scale takes a whole number from 1 to 8");
  // The range alone would let through values such as 40, so the two allowed rates are also tested
  // one by one.
  if (a.Has("--gif-rate") && (!ParseCount(a.Value("--gif-rate"), 30, 50, o.gif_rate) ||
                              (o.gif_rate != 30 && o.gif_rate != 50)))
    return usage("--gif-rate takes 30 or 50");
  if (a.operands.empty()) return usage("no object file given");
  if (a.operands.size() > 1) return usage("only one object file can be rendered");
  if (!a.Has("-o")) return usage("no output given (-o OUT)");
  o.object_path = a.operands[0];
  o.out = a.Value("-o");
  o.to_stdout = o.out == "-";
  o.quiet = a.Has("-q") || a.Has("--quiet");
  // Pages and videos would fill a terminal with control bytes.
  if (o.to_stdout && isatty(STDOUT_FILENO) == 1 && !a.Has("-f") && !a.Has("--force"))
    return usage(
        "standard output is a terminal; the frames are binary: redirect them to a file or a "
        "pipe, or give -f to write them anyway");

  // Stays null for standard output without --format and for a device or FIFO without a known
  // ending; both then get raw pages.
  const FormatName* format = nullptr;
  // A given format wins over the ending: with -o clip.gif --format mkv, Matroska is written under
  // the name clip.gif.
  if (a.Has("--format")) {
    for (const FormatName& f : kFormats)
      if (a.Value("--format") == f.name) format = &f;
    if (format == nullptr) {
      std::vector<std::string_view> names;
      std::string list;
      for (const FormatName& f : kFormats) {
        names.push_back(f.name);
        list += (list.empty() ? "" : ", ") + std::string(f.name);
      }
      const std::string near = NearestName(a.Value("--format"), names);
      return usage("unknown format '" + a.Value("--format") + "'" +
                   (near.empty() ? "" : "; did you mean '" + near + "'?") + " (" + list + ")");
    }
  } else if (!o.to_stdout) {
    // The leading dot keeps the endings apart: x.apng does not end in .png. At most one row can
    // match, so their order does not matter.
    for (const FormatName& f : kFormats)
      if (EndsWith(o.out, f.ending)) format = &f;
    if (format == nullptr && !IsDeviceOrFifo(o.out))
      return usage(
          "OUT must end in .mp4, .mkv, .webm, .apng, .gif, .png, .raw or .rgb, be '-' or a "
          "device, or --format must name the format");
  }
  o.kind = format != nullptr ? format->kind : OutputKind::kRaw;
  if (format != nullptr) o.video = format->video;

  FrameNamePattern names;
  std::string error;
  if (!o.to_stdout && !ParseFrameNamePattern(o.out, names, error)) {
    if (o.kind == OutputKind::kPng) return usage(error);
    names = {};  // another format takes the name as it is, '%' and all
  }
  if (o.kind == OutputKind::kPng) {
    if (o.to_stdout) return usage("PNG frames go to files, not standard output");
    o.png_names = names;
    // With spin.png the kind stays kPng and one file gets the last frame; with spin%03d.png it
    // becomes kNumberedPng and frame 7 goes to spin007.png.
    if (names.numbered) o.kind = OutputKind::kNumberedPng;
  } else if (names.numbered) {
    return usage("only PNG frames are numbered: OUT of one file cannot hold %d or %0Nd");
  }

  const bool animation = o.kind == OutputKind::kGif || o.kind == OutputKind::kVideo;
  // These defaults depend on the kind, so they wait until the format is settled. Has tells a given
  // value from a default: --frames 1 with a GIF stays 1.
  if (!a.Has("--frames") && animation) o.frames = kSpinFrames;
  if (!a.Has("--scale") && o.kind == OutputKind::kVideo && o.video == VideoFormat::kMp4)
    o.scale = 2;
  if (o.kind == OutputKind::kRaw && a.Has("--scale"))
    return usage("--scale applies to every format but raw pages (--format rgb24 scales)");
  if (o.kind != OutputKind::kGif && a.Has("--gif-rate"))
    return usage("--gif-rate applies to GIF only");
  return true;
}

// A pipe is enlarged, so that a page or more goes through in one write.
void EnlargeIfPipe(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  // With pages of 76800 bytes the sizes tried are 1048576, 524288, 262144 and 131072; the next
  // half, 65536, is less than a page and ends the loop. The first size granted is kept, and if
  // none is, the pipe stays as it was.
  for (int size = kPipeBytes; size >= kPageBytes; size /= 2)
    if (fcntl(fd, F_SETPIPE_SZ, size) >= 0) return;
}

// Where the frames go: a stream of pages or one GIF through a file or
// standard output, or PNG files written one at a time.
class FrameOutput {
 public:
  // Keeps a reference, so the RenderOptions must outlive this object.
  explicit FrameOutput(const RenderOptions& o) : o_(o) {}

  // Makes the one writer that the kind needs. Add and Finish use it without a null check, so they
  // may be called only after this has returned true. The scene must be set up first, since the
  // palette is read here.
  bool Open() {
    if (o_.kind == OutputKind::kPng || o_.kind == OutputKind::kNumberedPng) return true;
    int fd = 1;
    if (!o_.to_stdout) {
      std::string error;
      if (!file_.Open(o_.out, {o_.object_path}, error)) return Failed(error);
      fd = file_.fd();
    }
    EnlargeIfPipe(fd);
    sink_ = DescriptorSink(fd);
    const int scale = static_cast<int>(o_.scale);
    if (o_.kind == OutputKind::kGif)
      gif_ = std::make_unique<GifAnimation>(sink_, kPageWidth, kPageHeight, x_palette(), scale);
    if (o_.kind == OutputKind::kRgb24) rgb_ = PaletteRgb8(x_palette());
    if (o_.kind == OutputKind::kVideo) {
      // Only the unnamed file that becomes OUT is gone back in; standard
      // output, devices and FIFOs are streams even where they could seek.
      struct stat st;
      const bool seekable = !o_.to_stdout && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
      video_ = std::make_unique<VideoWriter>(o_.video, kPageWidth, kPageHeight, x_palette(), scale,
                                             sink_, seekable ? fd : -1);
      if (!video_->Open()) return Failed(video_->error());
    }
    return true;
  }

  // The page shown after `frame`, the index-th frame written.
  bool Add(const std::uint8_t* page, long frame, long index) {
    switch (o_.kind) {
      case OutputKind::kRaw:
        if (!sink_(std::span<const std::uint8_t>(page, kPageBytes)))
          return Failed(ErrnoText(errno));
        return true;
      case OutputKind::kRgb24:
        if (!WriteRgb24(page)) return Failed(ErrnoText(errno));
        return true;
      case OutputKind::kVideo:
        if (!video_->Add(page)) return Failed(video_->error());
        return true;
      case OutputKind::kNumberedPng:
        // WritePngFile has already reported its failure, so Failed is not called again. The count
        // grows only after a file is committed, which keeps the number in a later failure message
        // right.
        if (!WritePngFile(FrameFileName(o_.png_names, frame), page)) return false;
        ++pngs_written_;
        return true;
      case OutputKind::kGif: {
        // index is 0 at the first frame written, so the delay pattern starts there whatever
        // --start is. A delay of 0 means the frame is left out at this rate, which is not a
        // failure.
        const int delay = GifDelayFor(static_cast<int>(o_.gif_rate), index);
        if (delay > 0 && !gif_->Add(page, delay)) return Failed(gif_->error());
        return true;
      }
      case OutputKind::kPng:
        return true;  // only the last page is written
    }
    return true;
  }

  // A single PNG is made entirely here. A GIF or video is finished before the commit, so that
  // anything its writer still has to put out reaches the file first; if that fails, nothing is
  // committed.
  bool Finish(const std::uint8_t* last_page) {
    if (o_.kind == OutputKind::kPng) return WritePngFile(FrameFileName(o_.png_names, 0), last_page);
    if (o_.kind == OutputKind::kGif && !gif_->Finish()) return Failed(gif_->error());
    if (o_.kind == OutputKind::kVideo && !video_->Finish()) return Failed(video_->error());
    std::string error;
    // Standard output has no file, and WritePngFile committed each numbered PNG itself, so file_
    // was not opened for either.
    if (!o_.to_stdout && o_.kind != OutputKind::kNumberedPng && !file_.Commit(error))
      return Failed(error);
    return true;
  }

 private:
  // One frame of red, green and blue bytes, scaled, in one write.
  bool WriteRgb24(const std::uint8_t* page) {
    // At scale 2 a frame is 640 pixels wide, so a row takes 1920 bytes and the 480 rows take
    // 921600.
    const std::size_t width = static_cast<std::size_t>(kPageWidth * o_.scale);
    const std::size_t row_bytes = 3 * width;
    frame_.resize(row_bytes * kPageHeight * static_cast<std::size_t>(o_.scale));
    std::uint8_t* out = frame_.data();
    for (int y = 0; y < kPageHeight; ++y) {
      const std::uint8_t* source = page + static_cast<std::size_t>(y) * kPageWidth;
      std::uint8_t* row = out;
      for (std::size_t x = 0; x < width; ++x) {
        // Dividing the output column by the scale repeats each source pixel: at scale 3, columns 0
        // to 2 read pixel 0 and columns 3 to 5 read pixel 1.
        const Rgb8 c = rgb_[source[x / static_cast<std::size_t>(o_.scale)]];
        row[3 * x] = c.red, row[3 * x + 1] = c.green, row[3 * x + 2] = c.blue;
      }
      // row still points at the line just built while out moves on. The loop copies that line
      // scale - 1 times and leaves out where the next source row begins; at scale 1 nothing is
      // copied.
      out += row_bytes;
      for (long k = 1; k < o_.scale; ++k, out += row_bytes) std::memcpy(out, row, row_bytes);
    }
    return sink_(frame_);
  }

  // Returns false so that callers can return its result; the status from Fail is dropped, and
  // RunRender supplies kExitBadInput itself.
  bool Failed(const std::string& error) {
    Fail(kExitBadInput, o_.to_stdout ? "standard output" : o_.out, error);
    return false;
  }

  // Each PNG has an OutputFile of its own, so a failure part way leaves the numbered frames
  // already committed, and the message says how many there are.
  bool WritePngFile(const std::string& path, const std::uint8_t* page) {
    OutputFile file;
    std::string error;
    bool ok = file.Open(path, {o_.object_path}, error);
    if (ok && !WritePng(page, kPageWidth, kPageHeight, x_palette(), static_cast<int>(o_.scale),
                        file.sink())) {
      // RunRender clears errno before each Add and before Finish, so that an old error is not
      // blamed; 0 here means no system call gave a reason.
      error = errno != 0 ? ErrnoText(errno) : "cannot make the PNG";
      ok = false;
    }
    ok = ok && file.Commit(error);
    if (ok) return true;
    std::string left;
    if (o_.kind == OutputKind::kNumberedPng)
      left = "; " + Counted(pngs_written_, "frame was", "frames were") + " written before it";
    Fail(kExitBadInput, path, error + left);
    return false;
  }

  const RenderOptions& o_;
  // Declared before the sink and the writers built on it. Members are destroyed in reverse order,
  // so the writers go first, while the file they write through still exists.
  OutputFile file_;
  ByteSink sink_;
  std::unique_ptr<GifAnimation> gif_;
  std::unique_ptr<VideoWriter> video_;
  std::array<Rgb8, 256> rgb_{};
  std::vector<std::uint8_t> frame_;
  std::size_t pngs_written_ = 0;
};

}  // namespace

int RunRender(Args args) {
  RenderOptions options;
  int status = kExitOk;
  if (!ParseRenderOptions(args, options, status)) return status;
  if (!LoadV10File(options.object_path, Object)) return kExitBadInput;
  StartHeadlessScene();  // the palette is set here, before the writers take it
  FrameOutput output(options);
  if (!output.Open()) return kExitBadInput;

  // With --start 10 --frames 5 this is 14: frames 1 to 9 are drawn and dropped, 10 to 14 written.
  // Both options are at least 1, so the loop runs at least once.
  const long last = options.start + options.frames - 1;
  ProgressBar bar("render",
                  !options.quiet && ProgressBar::StderrIsTerminal() && last >= kProgressFrames);
  for (long frame = 1; frame <= last; ++frame) {
    DrawNextFrame();
    // The flip comes before Add because the pixels are read at VisiblePageOffs, the page on show.
    x_page_flip(0, 0);
    bar.Update(static_cast<double>(frame) / static_cast<double>(last),
               std::to_string(frame) + "/" + std::to_string(last) + " frames");
    if (frame < options.start) continue;
    errno = 0;
    if (!output.Add(x_page_pixels(VisiblePageOffs), frame, frame - options.start)) {
      bar.Finish();
      return kExitBadInput;
    }
  }
  bar.Finish();
  errno = 0;
  // The last frame's page is still the visible one, which a single PNG relies on. A failed Add
  // returns from the loop and skips this call, so the file is then not committed.
  if (!output.Finish(x_page_pixels(VisiblePageOffs))) return kExitBadInput;
  return kExitOk;
}

}  // namespace v10
