#!/usr/bin/env bash
# The engine knows nothing of the operating system, the terminal, the window
# or the platform layer. Its files may include other engine files, the C++
# standard library (less the parts that reach the OS: files, streams,
# threads, clocks) and the x86 and WebAssembly intrinsics headers; anything
# else fails.
set -euo pipefail
cd "$(dirname "$0")/../src/engine"

rooms='object|math|geometry|raster|display|frame'
os_facing='thread|mutex|condition_variable|future|atomic|chrono|filesystem|fstream|iostream|istream|ostream|csignal|ctime'
intrinsics='(x86|imm|emm|smm|tmm|pmm|xmm|nmm|wmm)intrin\.h|cpuid\.h|wasm_simd128\.h'

bad=$(grep -rnE '^\s*#\s*include' --include='*.h' --include='*.cpp' . |
  grep -vE "#\s*include \"($rooms)/[A-Za-z0-9_]+\.h\"" |
  grep -vE "#\s*include <([a-z_]+|$intrinsics)>" || true)
bad+=$(grep -rnE "^\s*#\s*include <($os_facing)>" --include='*.h' --include='*.cpp' . || true)

if [ -n "$bad" ]; then
  echo "The engine (src/engine) includes what it must not:" >&2
  echo "$bad" >&2
  exit 1
fi
echo "engine includes: only the engine, the standard library and intrinsics"
