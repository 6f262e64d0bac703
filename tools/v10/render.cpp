// v10 render: the program's set-up and frame loop on one object, headless,
// with no dialogue and no retrace waits.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "display/kit.h"
#include "frame/frame.h"
#include "gif_writer.h"
#include "object/object.h"
#include "png_writer.h"
#include "progress.h"

namespace v10 {

namespace {

constexpr const char* kRenderHelp =
    "Usage: v10 render OBJECT.v10 [--frames N] [--start K] [--scale S] [--gif-rate 30|50] -o OUT\n"
    "\n"
    "Runs the demo's set-up and frame loop on OBJECT without a display and\n"
    "writes the pages shown after frames K .. K+N-1 (N defaults to 1, K to 1:\n"
    "the first K-1 frames are drawn but not written).\n"
    "\n"
    "OUT ending in .raw, or '-' for standard output: N x 76800 bytes, each\n"
    "  frame's page row by row, one palette index a byte.\n"
    "OUT ending in .png: an indexed-colour 320x240 PNG of the last frame; a\n"
    "  '%d' in the name writes one PNG per frame, numbered by frame.\n"
    "OUT ending in .gif: a looping animated GIF with the exact palette. GIF\n"
    "  delays are whole hundredths of a second, so the demo's 59.94 frames a\n"
    "  second cannot be stored: at --gif-rate 30 (the default) every second\n"
    "  frame is kept with delays 3, 3, 4 cs repeating; at 50, five frames of\n"
    "  every six with 2 cs each.\n"
    "--scale S enlarges PNG and GIF pages S times (1 to 8), pixel for pixel.\n"
    "A progress bar appears on standard error when it is a terminal.\n";

// Frames from which rendering shows progress.
constexpr long kProgressFrames = 100;

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct RenderOptions {
  std::string object_path;
  std::string out;
  long frames = 1;
  long start = 1;
  long scale = 1;
  long gif_rate = 30;
  bool rate_given = false;
};

// The frame number in place of the first "%d"; nothing else is interpreted.
std::string FrameFileName(const std::string& pattern, long frame) {
  std::string name = pattern;
  const std::size_t at = name.find("%d");
  if (at != std::string::npos) name.replace(at, 2, std::to_string(frame));
  return name;
}

bool WritePngFile(const std::string& path, const std::uint8_t* page, int scale) {
  OutputFile file(path);
  if (!file.is_open() || !WritePng(page, kKitWidth, kKitHeight, x_palette(), scale, file.sink()) ||
      !file.Commit()) {
    Fail(kExitBadInput, path, std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int RunRender(Args args) {
  RenderOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (IsHelp(arg)) {
      std::fputs(kRenderHelp, stdout);
      return kExitOk;
    }
    if (arg == "--frames" || arg == "-o" || arg == "--start" || arg == "--scale" ||
        arg == "--gif-rate") {
      if (i + 1 >= args.size()) return UsageError("render", std::string(arg) + " needs a value");
      const std::string_view value = args[++i];
      if (arg == "-o") {
        options.out = value;
      } else if (arg == "--frames") {
        if (!ParseCount(value, 1, 1'000'000, options.frames))
          return UsageError("render", "--frames takes a whole number from 1 to 1000000");
      } else if (arg == "--start") {
        if (!ParseCount(value, 1, 1'000'000, options.start))
          return UsageError("render", "--start takes a whole number from 1 to 1000000");
      } else if (arg == "--scale") {
        if (!ParseCount(value, 1, 8, options.scale))
          return UsageError("render", "--scale takes a whole number from 1 to 8");
      } else if (!ParseCount(value, 30, 50, options.gif_rate) ||
                 (options.gif_rate != 30 && options.gif_rate != 50)) {
        return UsageError("render", "--gif-rate takes 30 or 50");
      } else {
        options.rate_given = true;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("render", "unknown option '" + std::string(arg) + "'");
    } else if (options.object_path.empty()) {
      options.object_path = arg;
    } else {
      return UsageError("render", "only one object file can be rendered");
    }
  }
  if (options.object_path.empty()) return UsageError("render", "no object file given");
  if (options.out.empty()) return UsageError("render", "no output given (-o OUT)");
  const bool to_stdout = options.out == "-";
  const bool raw = to_stdout || EndsWith(options.out, ".raw");
  const bool png = EndsWith(options.out, ".png");
  const bool gif = EndsWith(options.out, ".gif");
  if (!raw && !png && !gif)
    return UsageError("render", "OUT must end in .raw, .png or .gif, or be '-'");
  if (raw && options.scale != 1) return UsageError("render", "--scale applies to PNG and GIF only");
  if (!gif && options.rate_given) return UsageError("render", "--gif-rate applies to GIF only");

  if (!LoadV10File(options.object_path, Object)) return kExitBadInput;

  std::unique_ptr<OutputFile> file;
  ByteSink sink;
  if (raw || gif) {
    if (to_stdout) {
      sink = StreamSink(stdout);
    } else {
      file = std::make_unique<OutputFile>(options.out);
      if (!file->is_open()) return Fail(kExitBadInput, options.out, std::strerror(errno));
      sink = file->sink();
    }
  }
  const std::string out_name = to_stdout ? "standard output" : options.out;
  const bool numbered = png && options.out.find("%d") != std::string::npos;
  const int scale = static_cast<int>(options.scale);

  PrepareScene();
  x_attach_screen(nullptr);
  SetUpDisplay();
  PlaceObject();
  std::unique_ptr<GifAnimation> animation;
  if (gif)
    animation = std::make_unique<GifAnimation>(sink, kKitWidth, kKitHeight, x_palette(), scale);
  const long last = options.start + options.frames - 1;
  ProgressBar bar("render", ProgressBar::StderrIsTerminal() && last >= kProgressFrames);
  for (long frame = 1; frame <= last; ++frame) {
    DrawNextFrame();
    x_page_flip(0, 0);
    bar.Update(static_cast<double>(frame) / static_cast<double>(last),
               std::to_string(frame) + "/" + std::to_string(last) + " frames");
    if (frame < options.start) continue;
    const std::uint8_t* shown = x_page_pixels(VisiblePageOffs);
    if (raw && !sink(std::span<const std::uint8_t>(shown, kPageBytes)))
      return Fail(kExitBadInput, out_name, std::strerror(errno));
    if (numbered && !WritePngFile(FrameFileName(options.out, frame), shown, scale))
      return kExitBadInput;
    if (gif) {
      const int delay = GifDelayFor(static_cast<int>(options.gif_rate), frame - options.start);
      if (delay > 0 && !animation->Add(shown, delay))
        return Fail(kExitBadInput, out_name, animation->error());
    }
  }
  bar.Finish();
  if (png && !numbered && !WritePngFile(options.out, x_page_pixels(VisiblePageOffs), scale))
    return kExitBadInput;
  if (gif && !animation->Finish()) return Fail(kExitBadInput, out_name, animation->error());
  if (file && !file->Commit()) return Fail(kExitBadInput, options.out, std::strerror(errno));
  if (to_stdout && std::fflush(stdout) != 0)
    return Fail(kExitBadInput, "standard output", std::strerror(errno));
  return kExitOk;
}

}  // namespace v10
