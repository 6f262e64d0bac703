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
  switch (mode.graphics) {
    case TerminalGraphics::kSixels:
      sixels_ = std::make_unique<SixelEncoder>();
      return;
    case TerminalGraphics::kSymbols:
      blocks_ = std::make_unique<BlockPictureEncoder>(mode.colours, place);
      return;
    case TerminalGraphics::kKitty:
      break;
  }
  config_ = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config_, place.cells.w, place.cells.h);
  if (place.cells.w > 0 && place.cells.h > 0) {
    // Kitty scales an image to the cells it is placed on: an image near the
    // page's own size is enough, and far fewer bytes than the full size.
    const int cell_width = std::min(place.pixel_width / place.cells.w,
                                    (kPictureWidth + place.cells.w - 1) / place.cells.w);
    const int cell_height = std::min(place.pixel_height / place.cells.h,
                                     (kPictureHeight + place.cells.h - 1) / place.cells.h);
    chafa_canvas_config_set_cell_geometry(config_, std::max(cell_width, 1),
                                          std::max(cell_height, 1));
  }
  chafa_canvas_config_set_canvas_mode(config_, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_pixel_mode(config_, CHAFA_PIXEL_MODE_KITTY);
  chafa_canvas_config_set_work_factor(config_, 0.0f);
  chafa_canvas_config_set_dither_mode(config_, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config_, FALSE);
  canvas_ = chafa_canvas_new(config_);
}

TerminalPictureMaker::~TerminalPictureMaker() {
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  if (config_ != nullptr) chafa_canvas_config_unref(config_);
  chafa_term_info_unref(term_info_);
}

void TerminalPictureMaker::Forget() {
  if (blocks_ != nullptr) blocks_->Forget();
}

void TerminalPictureMaker::Make(const std::uint8_t* page, const std::uint8_t* palette,
                                std::string& out) {
  if (sixels_ != nullptr) {
    if (place_.scale <= 0) return;
    AppendCursorTo(place_.cells.x, place_.cells.y, out);
    sixels_->Encode(page, palette, place_.scale, out);
    return;
  }
  if (blocks_ != nullptr) {
    blocks_->Encode(page, palette, out);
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
  AppendCursorTo(place_.cells.x, place_.cells.y, out);
  out.append(printed->str, printed->len);
  g_string_free(printed, TRUE);
}

}  // namespace platform::screens
