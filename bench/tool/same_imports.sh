#!/bin/bash
# same_imports.sh OLD_V10 NEW_V10 [MESH...]: whether two builds of the tool
# import alike. Every model of Debian's assimp-testmodels, and each MESH
# given (a large torus from tool_bench, say), is imported by both; the
# object, the report (less its time), standard error and the exit status
# must be the same byte for byte. Prints each mesh that differs and how;
# exits 1 if any does. A change made for speed must leave every one alone.
set -u
[ $# -ge 2 ] || { echo "usage: $0 OLD_V10 NEW_V10 [MESH...]" >&2; exit 2; }
old=$1 new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
meshes=()
if command -v dpkg >/dev/null && dpkg -s assimp-testmodels >/dev/null 2>&1; then
  while IFS= read -r f; do
    [ -f "$f" ] && meshes+=("$f")
  done < <(dpkg -L assimp-testmodels | grep "^/usr/share/assimp/models/")
fi
meshes+=("$@")
# import BINARY MESH DIR: what the import gives, with the folder's name and
# the time taken written out.
import() {
  mkdir -p "$3"
  timeout 300 "$1" import "$2" -o "$3/o.v10" >"$3/out.txt" 2>"$3/err.txt"
  echo $? >"$3/rc.txt"
  sed -i "s/ ([0-9.]* s)\$//; s|$3|OUT|g" "$3/out.txt"
  sed -i "s|$3|OUT|g" "$3/err.txt"
}
differ=0
for i in "${!meshes[@]}"; do
  m=${meshes[$i]}
  import "$old" "$m" "$work/a$i"
  import "$new" "$m" "$work/b$i"
  for f in rc.txt out.txt err.txt o.v10; do
    if [ -e "$work/a$i/$f" ] || [ -e "$work/b$i/$f" ]; then
      if ! cmp -s "$work/a$i/$f" "$work/b$i/$f"; then
        echo "$m: ${f%.*} differs"
        differ=1
      fi
    fi
  done
  rm -rf "$work/a$i" "$work/b$i"
done
echo "${#meshes[@]} meshes, $([ $differ = 0 ] && echo "all the same" || echo "some differ")"
exit $differ
