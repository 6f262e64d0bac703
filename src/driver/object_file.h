#pragma once
// Reading the object file named at the prompt.
//
// The name is used as typed. Only when no file has exactly that name is the
// one file of the same directory whose name matches it ignoring case taken
// instead ("TORUS.V10" finds "torus.v10", as on the systems these objects
// come from); two or more such files are as good as none. Anything but a
// regular file (a directory, a FIFO, a device) is refused without waiting on
// it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace demo {

// Reads at most buffer.size() bytes of the named file into buffer; bytes
// after that are never needed. False when there is no such regular file or
// it cannot be read.
[[nodiscard]] bool ReadObjectFile(const std::string& typed_name, std::span<std::uint8_t> buffer,
                                  std::size_t& size);

// The name of the file that `typed_name` opens: itself when it exists, else
// the one case-blind match in its directory, else empty.
std::string ResolveObjectName(const std::string& typed_name);

}  // namespace demo
