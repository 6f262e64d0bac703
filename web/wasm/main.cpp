// The demo on a web page: the dialogue, the set-up and the frame loop of the
// terminal's demo, in the same order, cut into steps that the page's script
// calls. A page can never wait, so each place where the terminal's driver
// waits (for the typed line, for a key, for the retrace) ends a step, and the
// page's next event (a key, a display refresh) begins the next.
//
//   lumitrax_start    banner, heading, listing, name prompt     -> kName
//   lumitrax_input    the line; "Object loaded."; start prompt  -> kStartKey
//                     the start key; set-up; display; placing   -> kSpin
//   lumitrax_frame    one frame drawn and flipped; on a key,
//                     text mode and the closing lines           -> kClosed
//
// Strings and bytes come in through one transfer buffer that the page fills
// before it calls.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dialogue/demo_texts.h"
#include "display/kit.h"
#include "frame/frame.h"
#include "object/v10_reader.h"
#include "wasm/canvas_screen.h"
#include "wasm/keys.h"
#include "wasm/load_object.h"
#include "wasm/page_console.h"
#include "wasm/page_files.h"

#define LUMITRAX_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// The values the page's script compares lumitrax_stage() with.
enum class Stage : int {
  kNotStarted = 0,
  kName = 1,      // the prompt for a file name is waiting for its line
  kStartKey = 2,  // the start prompt is waiting for a key
  kSpin = 3,      // frames until a key
  kClosed = 4,    // the closing lines are printed; the run is over
};

Stage stage = Stage::kNotStarted;
std::string filename;

// A file of the largest object, with room for its name.
std::array<std::uint8_t, kMaxV10Bytes + 4096> transfer;

bool FitsTransfer(std::size_t offset, std::size_t size) {
  return offset <= transfer.size() && size <= transfer.size() - offset;
}

std::string_view TransferText(std::size_t size) {
  return {reinterpret_cast<const char*>(transfer.data()), size};
}

// Runs the dialogue on as far as the waiting keys take it.
void Advance() {
  if (stage == Stage::kName) {
    if (!web::EditLine(filename)) return;
    web::FinishLoadObject(filename);
    web::Print(demo_texts::kStartPrompt);
    stage = Stage::kStartKey;
  }
  if (stage == Stage::kStartKey) {
    if (!web::kbhit()) return;
    web::getch();

    // Tables, the light's direction and the vertex normals, once.
    PrepareScene();

    // The canvas, then the 320 x 240 mode with two pages and the palette.
    x_attach_screen(&web::kCanvasScreen);
    SetUpDisplay();
    PlaceObject();
    stage = Stage::kSpin;
  }
}

}  // namespace

LUMITRAX_EXPORT(lumitrax_transfer_buffer) std::uint8_t* TransferBuffer() {
  return transfer.data();
}

LUMITRAX_EXPORT(lumitrax_transfer_capacity) std::size_t TransferCapacity() {
  return transfer.size();
}

// A file for the listing and the prompt: its name in the first `name_size`
// bytes of the transfer buffer, its first `data_size` bytes after that, and
// its whole size. False when it does not fit the buffer.
LUMITRAX_EXPORT(lumitrax_add_file)
bool AddFile(std::size_t name_size, std::size_t data_size, double whole_size) {
  if (!FitsTransfer(0, name_size) || !FitsTransfer(name_size, data_size) || !(whole_size >= 0) ||
      whole_size > 9.0e15)
    return false;
  web::AddPageFile(TransferText(name_size), std::span(transfer.data() + name_size, data_size),
                   static_cast<std::uintmax_t>(whole_size), kMaxV10Bytes);
  return true;
}

// The dialogue's start, once: the directory's name for the listing is in
// the first `directory_size` bytes of the transfer buffer; `columns` is the
// terminal's width.
LUMITRAX_EXPORT(lumitrax_start) void Start(std::size_t directory_size, int columns) {
  if (stage != Stage::kNotStarted || !FitsTransfer(0, directory_size)) return;
  const std::string directory(TransferText(directory_size));
  web::ClearScreen();
  web::Print(demo_texts::kBanner);
  web::BeginLoadObject(directory.c_str(), columns);
  stage = Stage::kName;
  Advance();
}

// Keys typed in the terminal or on the page: `size` bytes of the transfer
// buffer.
LUMITRAX_EXPORT(lumitrax_input) void Input(std::size_t size) {
  if (!FitsTransfer(0, size)) return;
  web::PushInput(transfer.data(), size);
  Advance();
}

// One pass of the frame loop, called once a display refresh at 59.94 Hz
// while the stage is kSpin: the frame drawn into the hidden page, then
// shown. The keyboard is polled once per frame, after the flip.
LUMITRAX_EXPORT(lumitrax_frame) int Frame() {
  if (stage != Stage::kSpin) return static_cast<int>(stage);
  DrawNextFrame();
  x_page_flip(0, 0);
  if (!web::kbhit()) return static_cast<int>(stage);

  // The key that ended the loop is read, then the text mode and the
  // closing lines.
  web::getch();
  x_text_mode();
  for (const std::string_view line : demo_texts::kClosingLines) web::Print(line);
  stage = Stage::kClosed;
  return static_cast<int>(stage);
}

LUMITRAX_EXPORT(lumitrax_stage) int CurrentStage() {
  return static_cast<int>(stage);
}

LUMITRAX_EXPORT(lumitrax_frames_shown) std::uint32_t FramesShown() {
  return web::FramesShown();
}

// For tests: the kit's page on display (76,800 palette indices) and its
// palette (768 6-bit components).
LUMITRAX_EXPORT(lumitrax_visible_page) const std::uint8_t* VisiblePage() {
  return x_page_pixels(VisiblePageOffs);
}

LUMITRAX_EXPORT(lumitrax_palette) const std::uint8_t* Palette() {
  return x_palette();
}
