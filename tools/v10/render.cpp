// v10 render: the program's set-up and frame loop on one object, headless,
// with no dialogue and no retrace waits.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "display/kit.h"
#include "driver/frame.h"
#include "object/object.h"
#include "png_writer.h"

namespace v10 {

namespace {

constexpr const char* kRenderHelp =
    "Usage: v10 render OBJECT.v10 [--frames N] -o OUT\n"
    "\n"
    "Runs the demo's set-up and frame loop on OBJECT without a display and\n"
    "writes the page shown after each frame 1..N (N defaults to 1).\n"
    "\n"
    "OUT ending in .raw, or '-' for standard output: N x 76800 bytes, each\n"
    "  frame's page row by row, one palette index a byte.\n"
    "OUT ending in .png: an indexed-colour 320x240 PNG of the last frame; a\n"
    "  '%d' in the name writes one PNG per frame, numbered from 1.\n";

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

struct RenderOptions {
  std::string object_path;
  std::string out;
  long frames = 1;
};

// The frame number in place of the first "%d"; nothing else is interpreted.
std::string FrameFileName(const std::string& pattern, long frame) {
  std::string name = pattern;
  const std::size_t at = name.find("%d");
  if (at != std::string::npos) name.replace(at, 2, std::to_string(frame));
  return name;
}

bool WritePngFile(const std::string& path, const std::uint8_t* page) {
  OutputFile file(path);
  if (!file.is_open() || !WritePng(page, kKitWidth, kKitHeight, x_palette(), 1, file.sink()) ||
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
    if (arg == "--frames" || arg == "-o") {
      if (i + 1 >= args.size()) return UsageError("render", std::string(arg) + " needs a value");
      const std::string_view value = args[++i];
      if (arg == "-o") {
        options.out = value;
      } else if (!ParseCount(value, 1, 1'000'000, options.frames)) {
        return UsageError("render", "--frames takes a whole number from 1 to 1000000");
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
  if (!raw && !png) return UsageError("render", "OUT must end in .raw or .png, or be '-'");

  if (!LoadV10File(options.object_path, Object)) return kExitBadInput;

  std::unique_ptr<OutputFile> raw_file;
  ByteSink raw_sink;
  if (raw) {
    if (to_stdout) {
      raw_sink = StreamSink(stdout);
    } else {
      raw_file = std::make_unique<OutputFile>(options.out);
      if (!raw_file->is_open()) return Fail(kExitBadInput, options.out, std::strerror(errno));
      raw_sink = raw_file->sink();
    }
  }
  const bool numbered = png && options.out.find("%d") != std::string::npos;

  PrepareScene();
  x_attach_screen(nullptr);
  SetUpDisplay();
  PlaceObject();
  for (long frame = 1; frame <= options.frames; ++frame) {
    DrawNextFrame();
    x_page_flip(0, 0);
    const std::uint8_t* shown = x_page_pixels(VisiblePageOffs);
    if (raw && !raw_sink(std::span<const std::uint8_t>(shown, kPageBytes)))
      return Fail(kExitBadInput, to_stdout ? "standard output" : options.out, std::strerror(errno));
    if (numbered && !WritePngFile(FrameFileName(options.out, frame), shown)) return kExitBadInput;
  }
  if (png && !numbered && !WritePngFile(options.out, x_page_pixels(VisiblePageOffs)))
    return kExitBadInput;
  if (raw_file && !raw_file->Commit())
    return Fail(kExitBadInput, options.out, std::strerror(errno));
  if (to_stdout && std::fflush(stdout) != 0)
    return Fail(kExitBadInput, "standard output", std::strerror(errno));
  return kExitOk;
}

}  // namespace v10
