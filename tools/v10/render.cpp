// v10 render: the program's set-up and frame loop on one object, headless,
// with no dialogue and no retrace waits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "display/kit.h"
#include "file_io.h"
#include "frame/frame.h"
#include "gif_writer.h"
#include "object/object.h"
#include "png_writer.h"
#include "progress.h"

namespace v10 {

namespace {

// The ranges and defaults quoted here are written out by hand; RenderOptions and
// ParseRenderOptions hold the ones in force, so change them together.
constexpr const char* kRenderHelp =
    "Usage: v10 render OBJECT.v10 [--frames N] [--start K] [--scale S] [--gif-rate 30|50]\n"
    "                  [-q] [-f] -o OUT\n"
    "\n"
    "Runs the demo's set-up and frame loop on OBJECT without a display and\n"
    "writes the pages shown after frames K .. K+N-1 (N defaults to 1, K to 1:\n"
    "the first K-1 frames are drawn but not written).\n"
    "\n"
    "OUT ending in .raw, or '-' for standard output: N x 76800 bytes, each\n"
    "  frame's page row by row, one palette index a byte. Standard output that\n"
    "  is a terminal is refused unless -f (--force) is given.\n"
    "OUT ending in .png: an indexed-colour 320x240 PNG of the last frame; a\n"
    "  '%d' in the name writes one PNG per frame, numbered by frame.\n"
    "OUT ending in .gif: a looping animated GIF with the exact palette. GIF\n"
    "  delays are whole hundredths of a second, so the demo's 59.94 frames a\n"
    "  second cannot be stored: at --gif-rate 30 (the default) every second\n"
    "  frame is kept with delays 3, 3, 4 cs repeating; at 50, five frames of\n"
    "  every six with 2 cs each.\n"
    "--scale S enlarges PNG and GIF pages S times (1 to 8), pixel for pixel.\n"
    "OUT's ending is matched without regard to case. A progress bar appears on\n"
    "standard error when it is a terminal, unless -q (--quiet) is given. A pipe\n"
    "that the pages go into is enlarged to hold several of them.\n";

// Frames from which rendering shows progress.
constexpr long kProgressFrames = 100;
// A pipe this large holds a dozen pages, so the reader and the renderer
// seldom wait for each other; the kernel may grant less.
constexpr int kPipeBytes = 1 << 20;

// kPng keeps the last page alone; kNumberedPng, chosen by a "%d" in a .png name, makes a file for
// each frame written.
enum class OutputKind { kRaw, kPng, kNumberedPng, kGif };

// The initial values are the defaults: an option that is not given leaves its field untouched.
struct RenderOptions {
  std::string object_path;
  std::string out;
  OutputKind kind = OutputKind::kRaw;
  bool to_stdout = false;
  long frames = 1;
  long start = 1;
  long scale = 1;
  long gif_rate = 30;
  bool quiet = false;
};

// The frame number in place of the first "%d"; nothing else is interpreted.
std::string FrameFileName(const std::string& pattern, long frame) {
  std::string name = pattern;
  // With frame 7, "a%d_%d.png" becomes "a7_%d.png"; a name without "%d" comes back unchanged.
  const std::size_t at = name.find("%d");
  if (at != std::string::npos) name.replace(at, 2, std::to_string(frame));
  return name;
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
                  {"-q", false},
                  {"--quiet", false},
                  {"-f", false},
                  {"--force", false}},
                 a, status))
    return false;
  // Returns false so that a check can set the exit status and leave in one statement.
  auto usage = [&](const std::string& message) {
    status = UsageError("render", message);
    return false;
  };
  // Answered before the operands are checked, so help needs neither an object nor -o. The false
  // return stops RunRender, which then exits with kExitOk.
  if (a.help) {
    PrintHelp(kRenderHelp);
    status = kExitOk;
    return false;
  }
  if (a.Has("--frames") && !ParseCount(a.Value("--frames"), 1, 1'000'000, o.frames))
    return usage("--frames takes a whole number from 1 to 1000000");
  if (a.Has("--start") && !ParseCount(a.Value("--start"), 1, 1'000'000, o.start))
    return usage("--start takes a whole number from 1 to 1000000");
  if (a.Has("--scale") && !ParseCount(a.Value("--scale"), 1, 8, o.scale))
    return usage("--scale takes a whole number from 1 to 8");
  // The range alone would let 40 through, hence the second test.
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
  // Pages of palette indices would fill a terminal with control bytes.
  if (o.to_stdout && isatty(STDOUT_FILENO) == 1 && !a.Has("-f") && !a.Has("--force"))
    return usage(
        "standard output is a terminal; raw pages are binary: redirect them to a file or a "
        "pipe, or give -f to write them anyway");
  // The kind follows from the ending alone, except that '-' means raw. A "%d" counts only in a
  // .png name; in a .raw or .gif name it stays as it is.
  if (o.to_stdout || EndsWith(o.out, ".raw")) {
    o.kind = OutputKind::kRaw;
  } else if (EndsWith(o.out, ".png")) {
    o.kind = o.out.find("%d") != std::string::npos ? OutputKind::kNumberedPng : OutputKind::kPng;
  } else if (EndsWith(o.out, ".gif")) {
    o.kind = OutputKind::kGif;
  } else {
    return usage("OUT must end in .raw, .png or .gif, or be '-'");
  }
  // These two checks need the kind, so they come last. They ask whether the option was given, not
  // its value: even --scale 1 is refused for raw pages.
  if (o.kind == OutputKind::kRaw && a.Has("--scale"))
    return usage("--scale applies to PNG and GIF only");
  if (o.kind != OutputKind::kGif && a.Has("--gif-rate"))
    return usage("--gif-rate applies to GIF only");
  return true;
}

// A pipe is enlarged, so that a page or more goes through in one write.
void EnlargeIfPipe(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  // Halves the request until the kernel grants one or it falls below a page: 1048576, 524288,
  // 262144, 131072, then 65536 is less than 76800 and the loop ends. If none is granted the pipe
  // keeps its size, which costs speed only.
  for (int size = kPipeBytes; size >= kPageBytes; size /= 2)
    if (fcntl(fd, F_SETPIPE_SZ, size) >= 0) return;
}

// Where the frames go: a stream of pages or one GIF through a file or
// standard output, or PNG files written one at a time.
class FrameOutput {
 public:
  explicit FrameOutput(const RenderOptions& o) : o_(o) {}

  // Must succeed before Add or Finish is called. Both PNG kinds open nothing here, because
  // WritePngFile opens a file for each picture.
  bool Open() {
    if (o_.kind == OutputKind::kPng || o_.kind == OutputKind::kNumberedPng) return true;
    int fd = 1;
    if (!o_.to_stdout) {
      std::string error;
      // Passing the object's path makes OutputFile refuse to write over the object being rendered.
      if (!file_.Open(o_.out, {o_.object_path}, error)) return Failed(error);
      fd = file_.fd();
    }
    EnlargeIfPipe(fd);
    sink_ = DescriptorSink(fd);
    if (o_.kind == OutputKind::kGif)
      gif_ = std::make_unique<GifAnimation>(sink_, kKitWidth, kKitHeight, x_palette(),
                                            static_cast<int>(o_.scale));
    return true;
  }

  // The page shown after `frame`, the index-th frame written.
  bool Add(const std::uint8_t* page, long frame, long index) {
    switch (o_.kind) {
      case OutputKind::kRaw:
        if (!sink_(std::span<const std::uint8_t>(page, kPageBytes)))
          return Failed(ErrnoText(errno));
        return true;
      case OutputKind::kNumberedPng:
        if (!WritePngFile(FrameFileName(o_.out, frame), page)) return false;
        ++pngs_written_;
        return true;
      case OutputKind::kGif: {
        // A delay of zero or less leaves the frame out of the GIF. The index counts from the first
        // frame written, so the pattern of kept frames starts afresh whatever --start is.
        const int delay = GifDelayFor(static_cast<int>(o_.gif_rate), index);
        if (delay > 0 && !gif_->Add(page, delay)) return Failed(gif_->error());
        return true;
      }
      case OutputKind::kPng:
        return true;  // only the last page is written
    }
    return true;
  }

  // Ends the output after the last Add. The GIF has to be finished before Commit, so that its
  // closing bytes are in the file when it takes its name. Standard output has no name to give, and
  // numbered PNGs were each committed as they were written.
  bool Finish(const std::uint8_t* last_page) {
    if (o_.kind == OutputKind::kPng) return WritePngFile(o_.out, last_page);
    if (o_.kind == OutputKind::kGif && !gif_->Finish()) return Failed(gif_->error());
    std::string error;
    if (!o_.to_stdout && o_.kind != OutputKind::kNumberedPng && !file_.Commit(error))
      return Failed(error);
    return true;
  }

 private:
  bool Failed(const std::string& error) {
    Fail(kExitBadInput, o_.to_stdout ? "standard output" : o_.out, error);
    return false;
  }

  // Each picture has its own OutputFile, so a failure discards that picture alone when `file` goes
  // out of scope, and earlier ones stay in place.
  bool WritePngFile(const std::string& path, const std::uint8_t* page) {
    OutputFile file;
    std::string error;
    bool ok = file.Open(path, {o_.object_path}, error);
    if (ok && !WritePng(page, kKitWidth, kKitHeight, x_palette(), static_cast<int>(o_.scale),
                        file.sink())) {
      error = errno != 0 ? ErrnoText(errno) : "cannot make the PNG";
      ok = false;
    }
    // Commit is skipped after a failure, which keeps the first reason in `error`.
    ok = ok && file.Commit(error);
    if (ok) return true;
    std::string left;
    // The count grows only after a picture is committed: a failure at the third one reports 2
    // frames written.
    if (o_.kind == OutputKind::kNumberedPng)
      left = "; " + Counted(pngs_written_, "frame was", "frames were") + " written before it";
    Fail(kExitBadInput, path, error + left);
    return false;
  }

  // A reference, so the options must outlive this object; RunRender declares them first.
  const RenderOptions& o_;
  OutputFile file_;
  ByteSink sink_;
  std::unique_ptr<GifAnimation> gif_;
  std::size_t pngs_written_ = 0;
};

}  // namespace

// Loads the object, sets up the scene, then draws every frame from 1 and passes on those from
// --start. An early return destroys `output`, whose uncommitted file is thereby discarded.
int RunRender(Args args) {
  RenderOptions options;
  int status = kExitOk;
  if (!ParseRenderOptions(args, options, status)) return status;
  // Loaded before any output is opened, so a bad object leaves an existing output untouched.
  if (!LoadV10File(options.object_path, Object)) return kExitBadInput;
  StartHeadlessScene();  // the palette is set here, before the GIF takes it
  FrameOutput output(options);
  if (!output.Open()) return kExitBadInput;

  // --start 10 --frames 5 gives 14: frames 1 to 9 are only drawn, 10 to 14 are written.
  const long last = options.start + options.frames - 1;
  ProgressBar bar("render",
                  !options.quiet && ProgressBar::StderrIsTerminal() && last >= kProgressFrames);
  // Starts at 1 even with a later --start, since DrawNextFrame can only step forward from the
  // frame before.
  for (long frame = 1; frame <= last; ++frame) {
    DrawNextFrame();
    // The flip comes before the page is read, because VisiblePageOffs must name the page just
    // drawn.
    x_page_flip(0, 0);
    bar.Update(static_cast<double>(frame) / static_cast<double>(last),
               std::to_string(frame) + "/" + std::to_string(last) + " frames");
    if (frame < options.start) continue;
    // Failure messages are made from errno, so what drawing or the bar left there is cleared
    // first.
    errno = 0;
    if (!output.Add(x_page_pixels(VisiblePageOffs), frame, frame - options.start)) {
      bar.Finish();
      return kExitBadInput;
    }
  }
  // Clears the bar first, so that an error from Finish starts on an empty line.
  bar.Finish();
  errno = 0;
  // Nothing has been drawn since the loop, so the visible page is still that of frame `last`, the
  // one a single PNG shows.
  if (!output.Finish(x_page_pixels(VisiblePageOffs))) return kExitBadInput;
  return kExitOk;
}

}  // namespace v10
