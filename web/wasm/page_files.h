#pragma once
// The object files that the page offers: the sample objects it came with,
// and any file dropped on it or chosen with its file button. They play the
// part of the current directory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct PageFile {
  std::string name;
  std::vector<std::uint8_t> bytes;  // the first bytes, as many as are ever read
  std::uintmax_t size = 0;          // the whole file's size
};

// Adds a file, or replaces the one of the same name. Keeps at most
// `kept_bytes` of it.
void AddPageFile(std::string_view name, std::span<const std::uint8_t> first_bytes,
                 std::uintmax_t size, std::size_t kept_bytes);

// Prints the files whose names end in ".v10", in any letter case, in the
// demo's listing (dialogue/listing_format.h), `columns` wide, under the
// heading of `directory`. Returns 0, the listing's status.
int ListPageFiles(std::string_view directory, int columns);

// The file that a typed name opens: the one of exactly that name, else the
// one whose name matches ignoring case when there is just one; nullptr when
// there is none.
const PageFile* FindPageFile(const std::string& typed_name);

}  // namespace web
