# Cross-compiling for the browser: clang 19 to wasm32-wasi, against Debian's
# wasi-libc and libc++ for wasm32. The module is a reactor: the page calls
# its exported steps, there is no main.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# A test program cannot run here; checking that it compiles is enough.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
