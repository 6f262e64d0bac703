#pragma once
// The dialogue that picks one of the page's object files and loads it into
// Object, in two halves: a page cannot wait for the typed line, so the
// driver calls the second half once Enter has ended it.

#include <string>

namespace web {

// Called once by the driver, after the banner, on the all-zero object:
// prints the heading, the listing of the page's files (as wide as `columns`,
// under the name `directory`) and the prompt for a name.
void BeginLoadObject(const char* directory, int columns);

// Reads the file of the name typed at the prompt, used as typed. Reports the
// outcome in the terminal only; on any failure the object stays empty and
// the program goes on.
void FinishLoadObject(const std::string& filename);

}  // namespace web
