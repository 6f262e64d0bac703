#pragma once
// What the page's script lends the module (import module "lumitrax"). Both
// take pointers into the module's memory that are good only for the call.
#include <cstddef>
#include <cstdint>

extern "C" {

// Writes UTF-8 text to the terminal.
__attribute__((import_module("lumitrax"), import_name("write"))) void lumitrax_import_write(
    const char* text, std::size_t size);

// Shows 320 x 240 pixels, row by row from the top, four bytes each: red,
// green, blue, alpha.
__attribute__((import_module("lumitrax"), import_name("show"))) void lumitrax_import_show(
    const std::uint8_t* rgba);

// The display leaves (false) or enters (true) the graphics mode.
__attribute__((import_module("lumitrax"), import_name("graphics"))) void lumitrax_import_graphics(
    bool on);
}
