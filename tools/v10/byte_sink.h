#pragma once
// Writers emit bytes through a sink, so tests capture output in memory and
// the command line sends it to a file or standard output.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace v10 {

// Returns false when the bytes could not be written.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

inline ByteSink BufferSink(std::vector<std::uint8_t>& buffer) {
  return [&buffer](std::span<const std::uint8_t> bytes) {
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    return true;
  };
}

inline ByteSink StreamSink(std::FILE* stream) {
  return [stream](std::span<const std::uint8_t> bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  };
}

// A file that appears under its name only once it is complete: the bytes go
// to a temporary beside it, renamed on Commit, removed otherwise.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return stream_ != nullptr; }
  ByteSink sink() { return StreamSink(stream_); }
  // Flushes, closes and renames; false (with errno set) on any failure.
  bool Commit();

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};

// Reads at most max_bytes of a file; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::size_t max_bytes,
                   std::vector<std::uint8_t>& bytes);

}  // namespace v10
