// The demo: the loading dialogue, then the object spinning until a key, then
// the closing lines. This is the one place that fixes the order of it all.
#include <cstdio>

#include "display/kit.h"
#include "frame/frame.h"
#include "driver/load_object.h"
#include "platform/console/console.h"
#include "platform/screen.h"

int main() {
  // The dialogue, in text mode.
  platform::clrscr();
  std::fputs("LUMITRAX\n by Quorrel / Orvelline '95\n", stdout);
  LoadObject();
  std::fputs("\n\nPress any key to begin, and again to end.\n\n", stdout);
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

  std::fputs("LUMITRAX\n", stdout);
  std::fputs("coded by Quorrel / Orvelline '95\n", stdout);
  std::fputs("(aka Dashwick)\n", stdout);
  std::fputs("You can email me at quorrel@orvelline.example\n", stdout);
  std::fputs("Greetings to everyone in the demo scene!\n", stdout);
  std::fputs("Special greets to all the cool people I met at KESTRACON '95!\n", stdout);
  return 0;
}
