#pragma once
// The V10 files of the current directory in the dialogue's listing
// (dialogue/listing_format.h): only regular files (or links to them) whose
// names end in ".v10" in any letter case, as many columns as the terminal is
// wide. When standard output is a terminal and the listing is longer than
// the screen, it pauses after each screenful with "Press any key to
// continue . . .".

namespace platform {

// Prints the listing on stdout. Returns 0, or non-zero (with the reason on
// stderr) when the current directory cannot be read.
int ListV10Files();

}  // namespace platform
