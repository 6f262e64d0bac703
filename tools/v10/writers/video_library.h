#pragma once
// FFmpeg's libraries, loaded the first time a recording is written. Linked
// into the tool, they and the hundred libraries they need would be loaded
// by every run of it, which costs more processor time than importing a
// small mesh; the calls the video writer makes go through here instead.
#include <string>

namespace v10 {

// Loads them, once; false, with `error` set, when they cannot be loaded.
bool LoadVideoLibraries(std::string& error);

}  // namespace v10
