#pragma once
// The listing of V10 files, the way a wide directory listing shows them:
//
//    Directory of /home/me/objects
//
//   cube.v10    sphere.v10  torus.v10
//           3 file(s)           5168 bytes
//
// sorted by name regardless of case (names that differ only in case in byte
// order), in equal cells as many to a line as the screen is wide, one column
// kept free so that a full line does not wrap; "File not found" when there
// are none. Names are shown as ShownText has them. Each side finds its own
// files: the demo in the current directory, the page among its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/text_sink.h"

namespace dialogue {

struct ListedFile {
  std::string name;
  std::uintmax_t size = 0;
};

// True for names ending in ".v10" in any letter case: the files listed.
bool HasV10Extension(std::string_view name);

// Writes the listing of `files` (in any order) under the heading of
// `directory`, for a screen `columns` wide.
void WriteListing(std::string_view directory, std::vector<ListedFile> files, int columns,
                  const TextSink& write);

}  // namespace dialogue
