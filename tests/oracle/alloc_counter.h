#pragma once
// Counts heap allocations made anywhere in the program: operator new in all
// its forms, and malloc, calloc and realloc from code linked with
// -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc (the engine is a static
// library, so its calls go through the wrappers). Compile alloc_counter.cpp
// into the executable itself.
#include <cstdint>

namespace alloc_counter {

std::int64_t Allocations();

}  // namespace alloc_counter
