#include "driver/load_object.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dialogue/demo_texts.h"
#include "dialogue/load_report.h"
#include "driver/object_file.h"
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
  // Used as typed: nothing trimmed, no extension added.
  const std::string filename = platform::gets();

  std::size_t size = 0;
  std::optional<std::span<const std::uint8_t>> file;
  if (demo::ReadObjectFile(filename, file_bytes, size)) file = std::span(file_bytes.data(), size);
  dialogue::LoadTypedObject(filename, file, Print);
}
