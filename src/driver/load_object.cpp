#include "driver/load_object.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "object/object.h"
#include "object/v10_reader.h"
#include "platform/console/console.h"
#include "platform/console/listing.h"

namespace {

// Anything past the largest object is never read.
std::array<std::uint8_t, kMaxV10Bytes> file_bytes;

// Reads up to the buffer's size. False when the file cannot be read (a
// directory, an input error).
bool ReadFileBytes(std::FILE* file, std::size_t& size) {
  size = 0;
  while (size < file_bytes.size()) {
    const std::size_t got = std::fread(file_bytes.data() + size, 1, file_bytes.size() - size, file);
    if (got == 0) break;
    size += got;
  }
  return std::ferror(file) == 0;
}

}  // namespace

void LoadObject() {
  std::fputs("LOAD OBJECT\n===========\n\n", stdout);

  // The current directory's V10 files, listed natively: there is no command
  // interpreter to ask.
  const int result = platform::ListV10Files();
  if (result != 0)
    std::fputs("\nSorry but couldn't list the V10 files of the current directory\n", stdout);

  std::fputs("\n\nEnter filename (filename.V10) : ", stdout);
  // Any length, used exactly as typed: nothing trimmed, no extension added.
  const std::string filename = platform::gets();

  // A name with a NUL byte in it names no file.
  std::FILE* file = filename.find('\0') == std::string::npos && !filename.empty()
                        ? std::fopen(filename.c_str(), "rb")
                        : nullptr;
  if (file == nullptr) {
    std::fputs("\n\nCannot open input file.\n", stdout);
    return;
  }
  std::size_t size = 0;
  const bool readable = ReadFileBytes(file, size);
  std::fclose(file);
  if (!readable) {
    std::fputs("\n\nCannot open input file.\n", stdout);
    return;
  }

  // A file the object cannot hold is refused whole; the object stays empty.
  const V10ReadResult read = ReadV10(std::span(file_bytes.data(), size), Object);
  if (!read.ok) {
    std::fputs("\n\nCannot load ", stdout);
    std::fputs(filename.c_str(), stdout);
    std::fputs(": ", stdout);
    std::fputs(read.message, stdout);
    std::fputs("\nThe object is left empty.\n", stdout);
    return;
  }
  std::fputs("\n\nObject loaded.\n", stdout);
}
