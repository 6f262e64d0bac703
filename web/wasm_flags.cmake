# The language and compile flags of the page's engine, for every WebAssembly
# build of it: the page (web/) and the rasteriser's oracle tests
# (web/oracle/). Included right after project().
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()

# The same frames as the native build: no fused or reassociated float
# arithmetic. Nothing here throws, so the module carries no unwinding.
add_compile_options(-Wall -Wextra -Werror -ffp-contract=off -fno-fast-math -fno-exceptions)
# WebAssembly's 128-bit lanes, which every browser of the last years runs:
# loops of whole numbers and exact float lanes only, so the pixels do not
# change (the golden frames under Node and the oracle tests show it). With
# them the saturating float-to-integer conversions, without a branch (in
# range they give what the plain ones give), and memory copied and filled by
# single instructions.
add_compile_options(-msimd128 -mnontrapping-fptoint -mbulk-memory)

# Binaryen's optimiser over each linked module, in place: it keeps every
# operation's IEEE result (no fast-math), inlines the frame's calls into one
# function and leaves fewer locals, and V8 then draws a frame about 5 %
# faster. The oracle's module takes it too, so that its tests check the code
# the page runs.
find_program(LUMITRAX_WASM_OPT wasm-opt REQUIRED)
function(lumitrax_optimise_module target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${LUMITRAX_WASM_OPT} -O3 $<TARGET_FILE:${target}> -o $<TARGET_FILE:${target}>
    COMMENT "Optimising ${target} (wasm-opt -O3)"
    VERBATIM)
endfunction()
