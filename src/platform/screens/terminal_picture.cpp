#include "platform/screens/terminal_picture.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace platform::screens {
namespace {

std::string_view Variable(gchar** envp, const char* name) {
  const char* value = g_environ_getenv(envp, name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

ChafaCanvasMode CanvasModeFor(TerminalColours colours) {
  switch (colours) {
    case TerminalColours::kTrueColour:
      return CHAFA_CANVAS_MODE_TRUECOLOR;
    case TerminalColours::k256:
      // The 16 colours at the start of the 256 are often redefined by the
      // user's theme; the 240 after them are fixed.
      return CHAFA_CANVAS_MODE_INDEXED_240;
    case TerminalColours::k16:
      return CHAFA_CANVAS_MODE_INDEXED_16;
    case TerminalColours::k8:
      return CHAFA_CANVAS_MODE_INDEXED_8;
  }
  return CHAFA_CANVAS_MODE_INDEXED_240;
}

ChafaPixelMode PixelModeFor(TerminalGraphics graphics) {
  switch (graphics) {
    case TerminalGraphics::kKitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case TerminalGraphics::kSixels:
      return CHAFA_PIXEL_MODE_SIXELS;
    case TerminalGraphics::kSymbols:
      return CHAFA_PIXEL_MODE_SYMBOLS;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

}  // namespace

TerminalMode DetectTerminalMode(ChafaTermInfo* term_info, gchar** envp) {
  const std::string_view term = Variable(envp, "TERM");
  const std::string_view colorterm = Variable(envp, "COLORTERM");
  TerminalMode mode;

  if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1) ||
      Contains(term, "kitty") || !Variable(envp, "KITTY_WINDOW_ID").empty())
    mode.graphics = TerminalGraphics::kKitty;
  else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    mode.graphics = TerminalGraphics::kSixels;

  if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT) ||
      colorterm == "truecolor" || colorterm == "24bit" || term.ends_with("-direct"))
    mode.colours = TerminalColours::kTrueColour;
  else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256) ||
           Contains(term, "256color"))
    mode.colours = TerminalColours::k256;
  else if (chafa_term_info_have_seq(term_info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16))
    mode.colours = TerminalColours::k16;
  else
    mode.colours = TerminalColours::k8;

  // The Linux console's fonts have the half blocks but not the finer ones.
  mode.block_symbols = !term.starts_with("linux");
  return mode;
}

TerminalMode ChooseTerminalMode(const TerminalMode& by_name, const TerminalAnswers& answers) {
  TerminalMode mode = by_name;
  if (!answers.answered) return mode;
  if (answers.kitty)
    mode.graphics = TerminalGraphics::kKitty;
  else if (answers.sixels)
    mode.graphics = TerminalGraphics::kSixels;
  else
    mode.graphics = TerminalGraphics::kSymbols;
  if (answers.direct_colour) mode.colours = TerminalColours::kTrueColour;
  return mode;
}

const char* BlackBackground(TerminalColours colours) {
  switch (colours) {
    case TerminalColours::kTrueColour:
      return "\x1b[0;48;2;0;0;0m";
    case TerminalColours::k256:
      return "\x1b[0;48;5;16m";  // the colour cube's black
    case TerminalColours::k16:
    case TerminalColours::k8:
      break;
  }
  return "\x1b[0;40m";
}

void AppendCursorTo(int column, int row, std::string& out) {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

TerminalPictureMaker::TerminalPictureMaker(ChafaTermInfo* term_info, const TerminalMode& mode,
                                           const TerminalPicture& place)
    : term_info_(term_info), mode_(mode), place_(place) {
  chafa_term_info_ref(term_info_);
  if (mode.graphics == TerminalGraphics::kSixels) return;
  symbols_ = chafa_symbol_map_new();
  if (mode.block_symbols) {
    chafa_symbol_map_add_by_tags(
        symbols_, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE |
                                               CHAFA_SYMBOL_TAG_SOLID));
  } else {
    chafa_symbol_map_add_by_tags(
        symbols_, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SPACE |
                                               CHAFA_SYMBOL_TAG_SOLID));
  }
  // Symbols that take two cells, or whose width fonts disagree on, would
  // push the rest of their row out of place.
  chafa_symbol_map_remove_by_tags(
      symbols_, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_BAD));

  config_ = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config_, place.cells.w, place.cells.h);
  if (place.cells.w > 0 && place.cells.h > 0) {
    int cell_width = place.pixel_width / place.cells.w;
    int cell_height = place.pixel_height / place.cells.h;
    if (mode.graphics == TerminalGraphics::kKitty) {
      // Kitty scales an image to the cells it is placed on: an image near the
      // page's own size is enough, and far fewer bytes than the full size.
      cell_width = std::min(cell_width, (kPictureWidth + place.cells.w - 1) / place.cells.w);
      cell_height = std::min(cell_height, (kPictureHeight + place.cells.h - 1) / place.cells.h);
    }
    chafa_canvas_config_set_cell_geometry(config_, std::max(cell_width, 1),
                                          std::max(cell_height, 1));
  }
  chafa_canvas_config_set_canvas_mode(config_, CanvasModeFor(mode.colours));
  chafa_canvas_config_set_pixel_mode(config_, PixelModeFor(mode.graphics));
  chafa_canvas_config_set_symbol_map(config_, symbols_);
  // The picture changes sixty times a second: speed matters more than the
  // last bit of symbol fit. No dithering, so a flat face stays flat.
  chafa_canvas_config_set_work_factor(config_, 0.2f);
  chafa_canvas_config_set_dither_mode(config_, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config_,
                                                mode.colours != TerminalColours::kTrueColour);
  canvas_ = chafa_canvas_new(config_);
}

TerminalPictureMaker::~TerminalPictureMaker() {
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  if (config_ != nullptr) chafa_canvas_config_unref(config_);
  if (symbols_ != nullptr) chafa_symbol_map_unref(symbols_);
  chafa_term_info_unref(term_info_);
}

void TerminalPictureMaker::Make(const std::uint8_t* page, const std::uint8_t* palette,
                                std::string& out) {
  if (mode_.graphics == TerminalGraphics::kSixels) {
    if (place_.scale <= 0) return;
    AppendCursorTo(place_.cells.x, place_.cells.y, out);
    sixels_.Encode(page, palette, place_.scale, out);
    return;
  }
  if (canvas_ == nullptr) return;
  std::uint8_t rgb_palette[768];
  for (int i = 0; i < 768; ++i) rgb_palette[i] = ExpandComponent(palette[i]);
  for (int i = 0; i < kPictureWidth * kPictureHeight; ++i)
    std::memcpy(rgb_ + 3 * i, rgb_palette + 3 * page[i], 3);
  chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGB8, rgb_, kPictureWidth, kPictureHeight,
                               kPictureWidth * 3);
  GString* printed = chafa_canvas_print(canvas_, term_info_);

  const int column = place_.cells.x;
  int row = place_.cells.y;
  AppendCursorTo(column, row, out);
  if (mode_.graphics == TerminalGraphics::kSymbols) {
    // Rows come separated by line feeds; each row is placed by itself
    // instead, so that the picture keeps its column and never scrolls.
    std::string_view rest{printed->str, printed->len};
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
      out.append(rest.substr(0, end));
      rest.remove_prefix(end + 1);
      AppendCursorTo(column, ++row, out);
    }
    out.append(rest);
  } else {
    out.append(printed->str, printed->len);
  }
  g_string_free(printed, TRUE);
}

}  // namespace platform::screens
