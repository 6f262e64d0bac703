#pragma once
// The V10 files of the current directory, listed the way a wide, paged
// directory listing shows them:
//
//    Directory of /home/me/objects
//
//   cube.v10    sphere.v10  torus.v10
//           3 file(s)           5168 bytes
//
// Only regular files (or links to them) whose names end in ".v10" in any
// letter case, sorted by name regardless of case, in as many columns as the
// terminal is wide. "File not found" when there are none. When standard
// output is a terminal and the listing is longer than the screen, it pauses
// after each screenful with "Press any key to continue . . .".

namespace platform {

// Prints the listing on stdout. Returns 0, or non-zero (with the reason on
// stderr) when the current directory cannot be read.
int ListV10Files();

}  // namespace platform
