/*
 * Prints the dialogue up to the name prompt, then, in a separate call, looks up the typed name and
 * hands its bytes to the loader. Nothing is kept here between the two calls.
 */
#include "wasm/load_object.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dialogue/demo_texts.h"
#include "dialogue/load_report.h"
#include "wasm/page_console.h"
#include "wasm/page_files.h"

namespace web {

void BeginLoadObject(const char* directory, int columns) {
  Print(demo_texts::kLoadHeading);

  // The page's files stand in for the current directory.
  const int result = ListPageFiles(directory, columns);
  if (result != 0) Print(demo_texts::kCannotList);

  Print(demo_texts::kNamePrompt);
}

void FinishLoadObject(const std::string& filename) {
  const PageFile* file = FindPageFile(filename);
  // Stays without a value when no file matches, which keeps a missing file distinct from an empty
  // one.
  std::optional<std::span<const std::uint8_t>> bytes;
  if (file != nullptr) bytes = std::span<const std::uint8_t>(file->bytes);
  dialogue::LoadTypedObject(filename, bytes, [](std::string_view text) { Print(text); });
}

}  // namespace web
