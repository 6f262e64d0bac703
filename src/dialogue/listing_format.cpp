/*
 * Lays out a directory listing as text and hands it to the sink piece by piece. The files are
 * sorted by their raw names first, and the names are then escaped, so that column widths are
 * measured on what is printed. An empty list ends early, with no columns or summary.
 */
#include "dialogue/listing_format.h"

#include <algorithm>
#include <cstdio>

#include "dialogue/shown_text.h"

namespace dialogue {
namespace {

constexpr std::size_t kColumnGap = 2;

// Only A to Z change, whatever the locale; bytes of UTF-8 sequences stay as they are.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool NameBefore(const ListedFile& a, const ListedFile& b) {
  const auto lower_less = [](char x, char y) { return AsciiLower(x) < AsciiLower(y); };
  const bool less = std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(),
                                                 b.name.end(), lower_less);
  const bool greater = std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(),
                                                    a.name.end(), lower_less);
  // Neither is less when the names differ at most in case; bytes then decide, so "A.v10" comes
  // before "a.v10" whatever order the files came in.
  if (less || greater) return less;
  return a.name < b.name;
}

// Equal cells as wide as the widest shown name and the gap; the last column
// needs no gap after it.
void WriteColumns(const std::vector<std::string>& shown, int screen_columns,
                  const TextSink& write) {
  std::size_t widest = 0;
  for (const std::string& name : shown) widest = std::max(widest, name.size());
  const std::size_t cell = widest + kColumnGap;
  // A width of zero or less must not reach the cast, where it would wrap to a huge count.
  const std::size_t usable = screen_columns > 1 ? static_cast<std::size_t>(screen_columns - 1) : 1;
  // The gap is added before dividing because the last cell goes without one: 80 columns and a
  // widest name of 8 give (79 + 2) / 10 = 8 names, 78 characters. At least 1 keeps the modulo
  // below from dividing by zero when a name is wider than the screen.
  const std::size_t per_line = std::max<std::size_t>(1, (usable + kColumnGap) / cell);
  std::string line;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    line += shown[i];
    if ((i + 1) % per_line == 0 || i + 1 == shown.size()) {
      line += '\n';
      write(line);
      line.clear();
    } else {
      line.append(cell - shown[i].size(), ' ');
    }
  }
}

}  // namespace

bool HasV10Extension(std::string_view name) {
  constexpr std::string_view kExtension = ".v10";
  // A shorter name would make the subtraction below wrap.
  if (name.size() < kExtension.size()) return false;
  const std::string_view end = name.substr(name.size() - kExtension.size());
  return std::equal(end.begin(), end.end(), kExtension.begin(),
                    [](char x, char y) { return AsciiLower(x) == y; });
}

void WriteListing(std::string_view directory, std::vector<ListedFile> files, int columns,
                  const TextSink& write) {
  write(" Directory of " + ShownText(directory) + "\n\n");
  if (files.empty()) {
    write("File not found\n");
    return;
  }
  std::sort(files.begin(), files.end(), NameBefore);
  std::vector<std::string> shown;
  std::uintmax_t total = 0;
  for (const ListedFile& file : files) {
    shown.push_back(ShownText(file.name));
    total += file.size;
  }
  WriteColumns(shown, columns, write);
  char summary[96];
  std::snprintf(summary, sizeof summary, "%9zu file(s) %14ju bytes\n", files.size(), total);
  write(summary);
}

}  // namespace dialogue
