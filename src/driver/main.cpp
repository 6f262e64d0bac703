// The demo: the loading dialogue, then the object spinning until a key, then
// the closing lines. This is the one place that fixes the order of it all.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "display/kit.h"
#include "driver/demo_texts.h"
#include "driver/load_object.h"
#include "frame/frame.h"
#include "platform/console/console.h"
#include "platform/screen.h"

namespace {

constexpr std::string_view kUsage = "Usage: lumitrax [--help | --version]\n";
constexpr std::string_view kHelp =
    "Lists the object files (*.v10) of the current directory, asks for one by\n"
    "name, and spins it, lit by a circling light, until a key is pressed.\n"
    "The picture goes to a window when a desktop is running, else into the\n"
    "terminal. See lumitrax(6).\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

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

// The options every command-line program has; the demo itself takes none.
// Returns the exit status when the run ends here.
int HandleArguments(int argc, char** argv) {
  const std::string_view option = argv[1];
  if (argc == 2 && option == "--help") {
    Print(kUsage);
    Print(kHelp);
  } else if (argc == 2 && option == "--version") {
    Print("lumitrax " LUMITRAX_VERSION "\n");
  } else {
    Print(kUsage, stderr);
    return 2;
  }
  return FlushedStandardOutput() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) return HandleArguments(argc, argv);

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
