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
#include <string_view>
#include <utility>
#include <vector>

#include "dialogue/listing_format.h"
#include "platform/console/console.h"

namespace platform {
namespace {

struct ScreenSize {
  int columns = 80;
  int rows = 0;  // 0: not a terminal, never pause
};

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

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// False, with errno set, when the directory cannot be read through.
bool FindV10Files(std::vector<dialogue::ListedFile>& files) {
  std::unique_ptr<DIR, DirCloser> dir(opendir("."));
  if (!dir) return false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) return errno == 0;
    const std::string name = entry->d_name;
    if (!dialogue::HasV10Extension(name)) continue;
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

  void Print(std::string_view text) {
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

}  // namespace

int ListV10Files() {
  const ScreenSize screen = OutputScreenSize();
  Pager pager(screen);
  const std::string directory = CurrentDirectory();
  std::vector<dialogue::ListedFile> files;
  if (directory.empty() || !FindV10Files(files)) {
    const int error = errno;
    std::fflush(stdout);
    std::fprintf(stderr, "lumitrax: cannot read the current directory: %s\n", std::strerror(error));
    return 1;
  }
  dialogue::WriteListing(directory, std::move(files), screen.columns,
                         [&pager](std::string_view text) { pager.Print(text); });
  return 0;
}

}  // namespace platform
