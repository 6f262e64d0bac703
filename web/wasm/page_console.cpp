/*
 * Sends text to the terminal, skipping the import call for empty strings.
 */
#include "wasm/page_console.h"

#include "wasm/imports.h"

namespace web {

void Print(std::string_view text) {
  if (!text.empty()) lumitrax_import_write(text.data(), text.size());
}

void ClearScreen() {
  // 3J also drops the scrollback.
  Print("\x1b[2J\x1b[3J\x1b[H");
}

}  // namespace web
