#include "driver/load_object.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "driver/demo_texts.h"
#include "driver/object_file.h"
#include "object/object.h"
#include "object/v10_reader.h"
#include "platform/console/console.h"
#include "platform/console/listing.h"

namespace {

// Anything past the largest object is never read.
std::array<std::uint8_t, kMaxV10Bytes> file_bytes;

void Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

void LoadObject() {
  Print(demo_texts::kLoadHeading);

  // The current directory's V10 files, listed natively: there is no command
  // interpreter to ask.
  const int result = platform::ListV10Files();
  if (result != 0) Print(demo_texts::kCannotList);

  Print(demo_texts::kNamePrompt);
  // Any length, used as typed: nothing trimmed, no extension added.
  const std::string filename = platform::gets();

  std::size_t size = 0;
  if (!demo::ReadObjectFile(filename, file_bytes, size)) {
    Print(demo_texts::kCannotOpen);
    return;
  }

  // A file the object cannot hold is refused whole; the object stays empty.
  const V10ReadResult read = ReadV10(std::span(file_bytes.data(), size), Object);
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
