// The demo: the loading dialogue, then the object spinning until a key, then
// the closing lines. This is the one place that fixes the order of it all.
#include <getopt.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "dialogue/demo_texts.h"
#include "display/kit.h"
#include "driver/load_object.h"
#include "frame/frame.h"
#include "notice.h"
#include "platform/console/console.h"
#include "platform/screen.h"

namespace {

constexpr std::string_view kUsage = "Usage: lumitrax [-h | --help | --version]\n";
constexpr std::string_view kHelp =
    "Lists the object files (*.v10) of the current directory, asks for one by\n"
    "name, and spins it, lit by a circling light, until a key is pressed.\n"
    "The picture goes to a window when a desktop is running, else into the\n"
    "terminal. See lumitrax(6).\n"
    "\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 after the closing lines, 1 when the dialogue cannot be\n"
    "written or the window's display is lost, 2 for a wrong argument.\n"
    "\n" LUMITRAX_BUG_REPORT "\n";
constexpr std::string_view kVersion = "lumitrax " LUMITRAX_VERSION "\n" LUMITRAX_NOTICE;

void Print(std::string_view text, std::FILE* to = stdout) {
  std::fwrite(text.data(), 1, text.size(), to);
}

// Text nobody could read is a failure, not a success: says so on stderr.
bool FlushedStandardOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  const int error = errno;
  std::fprintf(stderr, "lumitrax: cannot write to standard output: %s\n", std::strerror(error));
  return false;
}

int WrongArgument(const std::string& message) {
  std::fprintf(stderr, "lumitrax: %s\n", message.c_str());
  Print(kUsage, stderr);
  Print("Try 'lumitrax --help' for more information.\n", stderr);
  return 2;
}

// The options every command-line program has, parsed as getopt_long does:
// --help and --version act where they are met, unambiguous abbreviations
// such as --vers are taken, "--" ends the options. The demo itself takes no
// argument. Returns the exit status when the run ends here.
std::optional<int> HandleArguments(int argc, char** argv) {
  constexpr int kVersionOption = 1;
  const option options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;  // the messages are ours
  for (;;) {
    const int got = getopt_long(argc, argv, "h", options, nullptr);
    if (got == -1) break;
    // A reader gone away is a failed write, told as such, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    if (got == 'h') {
      Print(kUsage);
      Print(kHelp);
      return FlushedStandardOutput() ? 0 : 1;
    }
    if (got == kVersionOption) {
      Print(kVersion);
      return FlushedStandardOutput() ? 0 : 1;
    }
    // A long option as typed, without the value given to it.
    std::string typed = argv[optind - 1];
    typed = typed.substr(0, typed.find('='));
    if (optopt == 'h' || optopt == kVersionOption)
      return WrongArgument("option '" + typed + "' takes no value");
    if (optopt != 0) typed = std::string("-") + static_cast<char>(optopt);
    return WrongArgument("unknown option '" + typed + "'");
  }
  if (optind >= argc) return std::nullopt;
  return WrongArgument("unexpected argument '" + std::string(argv[optind]) +
                       "': the object's name is asked for once the demo runs");
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = HandleArguments(argc, argv)) return *status;

  // The dialogue, in text mode.
  platform::clrscr();
  Print(demo_texts::kBanner);
  LoadObject();
  Print(demo_texts::kStartPrompt);
  platform::getch();

  // Tables, the light's direction and the vertex normals, once.
  PrepareScene();

  // The best screen this machine has, then the 320 x 240 mode with two pages
  // and the palette.
  x_attach_screen(platform::ChooseScreen());
  SetUpDisplay();
  PlaceObject();

  // One frame a retrace until a key: drawn into the hidden page, then shown.
  // The keyboard is polled once per frame, after the flip.
  do {
    DrawNextFrame();
    x_page_flip(0, 0);
  } while (!platform::kbhit());

  // The key that ended the loop is read, so nothing is left for the shell.
  platform::getch();
  x_text_mode();

  for (const std::string_view line : demo_texts::kClosingLines) Print(line);

  if (!FlushedStandardOutput()) return 1;
  // A window whose display went away ended the spin; it was reported.
  return platform::ScreenFailed() ? 1 : 0;
}
