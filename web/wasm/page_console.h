#pragma once
// The text console of the page: an xterm.js terminal that the page's script
// owns. Text goes out through the module's one output import; the terminal
// turns each "\n" into a new line at the left margin.
#include <string_view>

namespace web {

void Print(std::string_view text);

// Clears the terminal and puts the cursor at the top left.
void ClearScreen();

}  // namespace web
