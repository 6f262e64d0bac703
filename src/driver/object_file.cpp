#include "driver/object_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace demo {
namespace {

// A name with a NUL byte in it names no file.
bool Nameable(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

// The one entry of `directory` equal to `leaf` ignoring ASCII case, or empty
// when there is none or more than one.
std::string OneCaseBlindMatch(const std::string& directory, const std::string& leaf) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return {};
  std::string found;
  int matches = 0;
  while (const dirent* entry = readdir(listing)) {
    if (strcasecmp(entry->d_name, leaf.c_str()) != 0) continue;
    found = entry->d_name;
    ++matches;
  }
  closedir(listing);
  return matches == 1 ? found : std::string();
}

}  // namespace

std::string ResolveObjectName(const std::string& typed_name) {
  if (!Nameable(typed_name)) return {};
  struct stat info;
  if (lstat(typed_name.c_str(), &info) == 0) return typed_name;
  if (errno != ENOENT) return {};

  const std::size_t slash = typed_name.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : typed_name.substr(0, slash + 1);
  const std::string leaf = slash == std::string::npos ? typed_name : typed_name.substr(slash + 1);
  if (leaf.empty()) return {};
  const std::string match = OneCaseBlindMatch(directory, leaf);
  if (match.empty()) return {};
  return slash == std::string::npos ? match : directory + match;
}

bool ReadObjectFile(const std::string& typed_name, std::span<std::uint8_t> buffer,
                    std::size_t& size) {
  size = 0;
  const std::string name = ResolveObjectName(typed_name);
  if (name.empty()) return false;

  // Not blocking: opening a FIFO for reading would wait for a writer.
  const int file = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file < 0) return false;
  struct stat info;
  bool ok = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
  while (ok && size < buffer.size()) {
    const ssize_t got = read(file, buffer.data() + size, buffer.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  close(file);
  return ok;
}

}  // namespace demo
