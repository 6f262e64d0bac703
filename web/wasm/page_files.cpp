/*
 * Keeps the page's files in one list, in the order they were added. Adding replaces by exact name,
 * so no two entries share the same bytes as a name, though names may differ only in case. Listing
 * filters by extension and sorts pointers into the list, while lookup searches every entry
 * whatever its extension. A pointer from lookup may dangle after a later add, because growing the
 * vector moves its elements.
 */
#include "wasm/page_files.h"

#include <algorithm>
#include <cstdio>

#include "wasm/page_console.h"

namespace web {
namespace {

constexpr std::size_t kColumnGap = 2;

std::vector<PageFile> files;

// Bytes outside A to Z pass unchanged, so non-ASCII letters match only byte for byte.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator form returns false for different lengths instead of reading past the end of
  // b.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool HasV10Extension(std::string_view name) {
  constexpr std::string_view kExtension = ".v10";
  return name.size() >= kExtension.size() &&
         SameIgnoringCase(name.substr(name.size() - kExtension.size()), kExtension);
}

// By name regardless of case; names that differ only in case in byte order.
bool NameBefore(const PageFile* a, const PageFile* b) {
  const auto lower_less = [](char x, char y) { return AsciiLower(x) < AsciiLower(y); };
  const bool less = std::lexicographical_compare(a->name.begin(), a->name.end(), b->name.begin(),
                                                 b->name.end(), lower_less);
  const bool greater = std::lexicographical_compare(b->name.begin(), b->name.end(), a->name.begin(),
                                                    a->name.end(), lower_less);
  // Neither less nor greater means equal apart from case; byte order then decides, so "A.v10"
  // comes before "a.v10".
  if (less || greater) return less;
  return a->name < b->name;
}

// Control characters in a name would move the cursor: they show as '?'.
std::string Printable(std::string_view name) {
  std::string shown(name);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown;
}

// Equal cells, as many to a line as fit; one screen column is kept free so
// that a full line does not wrap.
void PrintColumns(const std::vector<const PageFile*>& listed, int screen_columns) {
  std::size_t widest = 0;
  for (const PageFile* file : listed) widest = std::max(widest, file->name.size());
  const std::size_t cell = widest + kColumnGap;
  const std::size_t usable = screen_columns > 1 ? static_cast<std::size_t>(screen_columns - 1) : 1;
  // The last cell on a line needs no gap, so one gap is added back: with a widest name of 10 and
  // 80 columns, cell is 12, usable is 79 and (79 + 2) / 12 gives 6. A name wider than the screen
  // still gets a line of its own.
  const std::size_t per_line = std::max<std::size_t>(1, (usable + kColumnGap) / cell);
  std::string line;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string shown = Printable(listed[i]->name);
    line += shown;
    if ((i + 1) % per_line == 0 || i + 1 == listed.size()) {
      Print(line + "\n");
      line.clear();
    } else {
      line.append(cell - shown.size(), ' ');
    }
  }
}

}  // namespace

void AddPageFile(std::string_view name, std::span<const std::uint8_t> first_bytes,
                 std::uintmax_t size, std::size_t kept_bytes) {
  const auto same = std::find_if(files.begin(), files.end(),
                                 [&](const PageFile& file) { return file.name == name; });
  PageFile& file = same != files.end() ? *same : files.emplace_back();
  file.name = std::string(name);
  const std::span<const std::uint8_t> kept =
      first_bytes.first(std::min(kept_bytes, first_bytes.size()));
  file.bytes.assign(kept.begin(), kept.end());
  file.size = size;
}

int ListPageFiles(std::string_view directory, int columns) {
  Print(" Directory of " + Printable(directory) + "\n\n");
  std::vector<const PageFile*> listed;
  std::uintmax_t total = 0;
  for (const PageFile& file : files) {
    if (!HasV10Extension(file.name)) continue;
    listed.push_back(&file);
    // Adds the whole file's size, which can exceed the bytes kept.
    total += file.size;
  }
  if (listed.empty()) {
    Print("File not found\n");
    return 0;
  }
  std::sort(listed.begin(), listed.end(), NameBefore);
  PrintColumns(listed, columns);
  char summary[96];
  std::snprintf(summary, sizeof summary, "%9zu file(s) %14ju bytes\n", listed.size(), total);
  Print(summary);
  return 0;
}

const PageFile* FindPageFile(const std::string& typed_name) {
  if (typed_name.empty()) return nullptr;
  const PageFile* match = nullptr;
  int matches = 0;
  for (const PageFile& file : files) {
    // An exact name wins at once, even after other matches were counted. With "Cube.v10" and
    // "cube.v10" held, "cube.v10" opens the second, but "CUBE.V10" matches both and gives nullptr.
    if (file.name == typed_name) return &file;
    if (SameIgnoringCase(file.name, typed_name)) {
      match = &file;
      ++matches;
    }
  }
  return matches == 1 ? match : nullptr;
}

}  // namespace web
