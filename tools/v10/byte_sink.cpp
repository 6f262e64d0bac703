/*
 * Replaces an output file in one step, so its final name shows either the old content or the
 * complete new one. Bytes go to a temporary file beside the target, which Commit flushes, closes
 * and renames. A non-null stream_ means not yet committed, and the destructor then deletes the
 * temporary. ReadFileBytes stands apart and reads a file up to a limit.
 */
#include "byte_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace v10 {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  // Built on the full path, so the temporary shares the target's folder and the rename stays on
  // one file system.
  temporary_ = path_ + ".XXXXXX";
  const int fd = mkstemp(temporary_.data());
  if (fd < 0) return;
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    close(fd);
    unlink(temporary_.c_str());
  }
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    unlink(temporary_.c_str());
  }
}

bool OutputFile::Commit() {
  if (stream_ == nullptr) return false;
  const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
  const int saved = errno;
  std::FILE* stream = stream_;
  stream_ = nullptr;
  const bool closed = std::fclose(stream) == 0;
  if (!flushed || !closed) {
    unlink(temporary_.c_str());
    errno = flushed ? errno : saved;
    return false;
  }
  // mkstemp makes the file 0600; give it the usual mode of a new file.
  const mode_t mask = umask(0);
  umask(mask);
  // A mask of 022 gives 0644.
  chmod(temporary_.c_str(), 0666 & ~mask);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int failed = errno;
    unlink(temporary_.c_str());
    errno = failed;
    return false;
  }
  return true;
}

// A file longer than max_bytes yields its first max_bytes and still returns true.
bool ReadFileBytes(const std::string& path, std::size_t max_bytes,
                   std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.resize(max_bytes);
  const std::size_t got = std::fread(bytes.data(), 1, max_bytes, file);
  const bool failed = std::ferror(file) != 0;
  const int saved = errno;
  std::fclose(file);
  bytes.resize(got);
  errno = saved;
  return !failed;
}

}  // namespace v10
