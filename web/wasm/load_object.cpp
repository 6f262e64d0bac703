#include "wasm/load_object.h"

#include <algorithm>
#include <span>

#include "driver/demo_texts.h"
#include "object/object.h"
#include "object/v10_reader.h"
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
  if (file == nullptr) {
    Print(demo_texts::kCannotOpen);
    return;
  }

  // Anything past the largest object is never read. A file the object
  // cannot hold is refused whole; the object stays empty.
  const std::span<const std::uint8_t> bytes(file->bytes.data(),
                                            std::min(file->bytes.size(), kMaxV10Bytes));
  const V10ReadResult read = ReadV10(bytes, Object);
  if (!read.ok) {
    Print(demo_texts::kCannotLoad);
    Print(filename);
    Print(": ");
    Print(read.message);
    Print(demo_texts::kLeftEmpty);
    return;
  }
  Print(demo_texts::kLoaded);
}

}  // namespace web
