#pragma once
// Writers emit bytes through a sink, so tests capture output in memory and
// the command line sends it to a file or standard output.
#include <cstdint>
#include <functional>
#include <span>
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

}  // namespace v10
