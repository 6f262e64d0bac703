#pragma once
// Everything the demo says, word for word, in the order it says it. The
// driver and the dialogue print these; the tests and the web page use the
// same strings.
#include <array>
#include <string_view>

namespace demo_texts {

inline constexpr std::string_view kBanner = "LUMITRAX\n by Quorrel / Orvelline '95\n";

// The loading dialogue.
inline constexpr std::string_view kLoadHeading = "LOAD OBJECT\n===========\n\n";
inline constexpr std::string_view kCannotList =
    "\nSorry but couldn't list the V10 files of the current directory\n";
inline constexpr std::string_view kListingPause = "Press any key to continue . . .";
inline constexpr std::string_view kNamePrompt = "\n\nEnter filename (filename.V10) : ";
inline constexpr std::string_view kCannotOpen = "\n\nCannot open input file.\n";
inline constexpr std::string_view kLoaded = "\n\nObject loaded.\n";
// A file the object cannot hold: "Cannot load NAME: WHY" and the note below.
inline constexpr std::string_view kCannotLoad = "\n\nCannot load ";
inline constexpr std::string_view kLeftEmpty = "\nThe object is left empty.\n";

inline constexpr std::string_view kStartPrompt =
    "\n\nPress any key to begin, and again to end.\n\n";

// Printed one line a call after the return to text mode.
inline constexpr std::array<std::string_view, 6> kClosingLines = {
    "LUMITRAX\n",
    "coded by Quorrel / Orvelline '95\n",
    "(aka Dashwick)\n",
    "You can email me at quorrel@orvelline.example\n",
    "Greetings to everyone in the demo scene!\n",
    "Special greets to all the cool people I met at KESTRACON '95!\n",
};

}  // namespace demo_texts
