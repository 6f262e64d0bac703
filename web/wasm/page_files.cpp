/*
 * Keeps the page's files in one list, in order of first arrival, which the listing and the lookup
 * both scan. Only the listing tests the extension, so a typed name can also open a file that was
 * not listed.
 */
#include "wasm/page_files.h"

#include <algorithm>
#include <utility>

#include "dialogue/listing_format.h"
#include "wasm/page_console.h"

namespace web {
namespace {

std::vector<PageFile> files;

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

void AddPageFile(std::string_view name, std::span<const std::uint8_t> first_bytes,
                 std::uintmax_t size, std::size_t kept_bytes) {
  const auto same = std::find_if(files.begin(), files.end(),
                                 [&](const PageFile& file) { return file.name == name; });
  // A new entry can move the whole list in memory, so a pointer from FindPageFile must not be used
  // after another file is added.
  PageFile& file = same != files.end() ? *same : files.emplace_back();
  file.name = std::string(name);
  const std::span<const std::uint8_t> kept =
      first_bytes.first(std::min(kept_bytes, first_bytes.size()));
  file.bytes.assign(kept.begin(), kept.end());
  file.size = size;
}

int ListPageFiles(std::string_view directory, int columns) {
  std::vector<dialogue::ListedFile> listed;
  for (const PageFile& file : files)
    if (dialogue::HasV10Extension(file.name)) listed.push_back({file.name, file.size});
  dialogue::WriteListing(directory, std::move(listed), columns,
                         [](std::string_view text) { Print(text); });
  return 0;
}

const PageFile* FindPageFile(const std::string& typed_name) {
  if (typed_name.empty()) return nullptr;
  const PageFile* match = nullptr;
  int matches = 0;
  // An exact match wins at once, even after other matches. With "A.v10" and "a.v10" stored,
  // "a.v10" opens the second, but "A.V10" matches both and gives nullptr.
  for (const PageFile& file : files) {
    if (file.name == typed_name) return &file;
    if (SameIgnoringCase(file.name, typed_name)) {
      match = &file;
      ++matches;
    }
  }
  return matches == 1 ? match : nullptr;
}

}  // namespace web
