#include "platform/console/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/console.h"

namespace platform {
namespace {

struct FoundFile {
  std::string name;
  std::uintmax_t size = 0;
};

struct ScreenSize {
  int columns = 80;
  int rows = 0;  // 0: not a terminal, never pause
};

constexpr int kColumnGap = 2;

ScreenSize OutputScreenSize() {
  ScreenSize size;
  if (isatty(STDOUT_FILENO) != 1) return size;
  winsize window{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0) {
    size.columns = window.ws_col;
    size.rows = window.ws_row;
  } else {
    size.rows = 25;
  }
  return size;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasV10Extension(const std::string& name) {
  constexpr char kExtension[] = ".v10";
  constexpr std::size_t kLength = sizeof kExtension - 1;
  if (name.size() < kLength) return false;
  for (std::size_t i = 0; i < kLength; ++i)
    if (AsciiLower(name[name.size() - kLength + i]) != kExtension[i]) return false;
  return true;
}

// By name regardless of case; names that differ only in case in byte order.
bool NameBefore(const FoundFile& a, const FoundFile& b) {
  const bool less =
      std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                   [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
  const bool greater =
      std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(),
                                   [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
  if (less || greater) return less;
  return a.name < b.name;
}

// A file name may hold any byte but '/' and NUL; control characters would
// move the cursor or worse, so they show as '?'.
std::string Printable(const std::string& name) {
  std::string shown = name;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown;
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// False, with errno set, when the directory cannot be read through.
bool FindV10Files(std::vector<FoundFile>& files) {
  std::unique_ptr<DIR, DirCloser> dir(opendir("."));
  if (!dir) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) return errno == 0;
    const std::string name = entry->d_name;
    if (!HasV10Extension(name)) continue;
    struct stat info {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) != 0) continue;
    if (!S_ISREG(info.st_mode)) continue;
    files.push_back({name, static_cast<std::uintmax_t>(info.st_size)});
  }
}

// Counts the screen rows printed, a line wider than the screen taking as
// many rows as it wraps into. Once a screenful (less the row of the prompt)
// is out, it pauses before the next line would scroll the first away.
class Pager {
 public:
  explicit Pager(const ScreenSize& screen)
      : page_rows_(screen.rows - 1), columns_(std::max(screen.columns, 1)) {}

  void Print(const std::string& text) {
    for (char c : text) {
      if (page_rows_ > 0 && line_length_ == 0 && rows_ >= page_rows_) Pause();
      std::fputc(c, stdout);
      if (c != '\n') {
        ++line_length_;
        continue;
      }
      rows_ += std::max(1, (line_length_ + columns_ - 1) / columns_);
      line_length_ = 0;
    }
  }

 private:
  void Pause() {
    std::fputs("Press any key to continue . . .", stdout);
    getch();
    std::fputs("\n", stdout);
    rows_ = 0;
  }

  int page_rows_;  // 0 or less: never pause
  int columns_;
  int rows_ = 0;
  int line_length_ = 0;
};

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

void PrintColumns(const std::vector<FoundFile>& files, int screen_columns, Pager& pager) {
  std::size_t widest = 0;
  for (const FoundFile& file : files) widest = std::max(widest, file.name.size());
  const std::size_t cell = widest + kColumnGap;
  // The last column needs no gap after it; a line exactly as wide as the
  // screen would wrap on some terminals, so one column is kept free.
  const std::size_t usable = screen_columns > 1 ? static_cast<std::size_t>(screen_columns - 1) : 1;
  const std::size_t per_line = std::max<std::size_t>(1, (usable + kColumnGap) / cell);
  std::string line;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string shown = Printable(files[i].name);
    line += shown;
    const bool last_in_line = (i + 1) % per_line == 0 || i + 1 == files.size();
    if (last_in_line) {
      pager.Print(line + "\n");
      line.clear();
    } else {
      line.append(cell - shown.size(), ' ');
    }
  }
}

}  // namespace

int ListV10Files() {
  const ScreenSize screen = OutputScreenSize();
  Pager pager(screen);
  const std::string directory = CurrentDirectory();
  std::vector<FoundFile> files;
  if (directory.empty() || !FindV10Files(files)) {
    const int error = errno;
    std::fflush(stdout);
    std::fprintf(stderr, "lumitrax: cannot read the current directory: %s\n", std::strerror(error));
    return 1;
  }
  pager.Print(" Directory of " + Printable(directory) + "\n\n");
  if (files.empty()) {
    pager.Print("File not found\n");
    return 0;
  }
  std::sort(files.begin(), files.end(), NameBefore);
  PrintColumns(files, screen.columns, pager);
  std::uintmax_t total = 0;
  for (const FoundFile& file : files) total += file.size;
  char summary[96];
  std::snprintf(summary, sizeof summary, "%9zu file(s) %14ju bytes\n", files.size(), total);
  pager.Print(summary);
  return 0;
}

}  // namespace platform
