#!/usr/bin/env bash
# Measures the compile of the Python wrapper of _connect (the Python 3
# module's unit), the build's longest step: the CPU time (user + system of the
# compiler and the assembler) and the peak memory of the tree's own compile
# command against the same command with -O2 -g, the wrapper's options before
# it got its own (goal: at most half of that CPU time). Both compiles run side
# by side, so that they share the machine's load; the whole takes about as
# long as one -O2 -g compile of the wrapper (minutes).
# Usage: scripts/measure-wrapper-compile.sh [TREE]   (default: build; a tree
# configured with Ninja and the Python module)
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build}
object=python/CMakeFiles/velm_python3.dir/connect_wrap_unit.cxx.o

targets=$(ninja -C "$tree" -t targets all 2>/dev/null || true)
if ! grep -q "^$object:" <<<"$targets"; then
  echo "measure-wrapper-compile: $tree is no Ninja tree with the Python 3 module" >&2
  exit 1
fi
ninja -C "$tree" velm_python_wrapper >/dev/null 2>&1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The compile command without the compiler cache and the dependency file,
# writing its object into the scratch folder.
command=$(ninja -C "$tree" -t commands "$object" | tail -n 1 \
  | sed -e 's/^[^ ]*ccache //' -e 's/ -MD -MT [^ ]* -MF [^ ]*//' -e "s| -o [^ ]*| -o $scratch/OBJECT.o|")

compile() {
  (cd "$tree" && /usr/bin/time -f '%U %S %M' -o "$scratch/$1.time" \
     bash -c "${command/OBJECT/$1} $2" >"$scratch/$1.log" 2>&1) \
    || { echo "measure-wrapper-compile: the $1 compile failed:" >&2; cat "$scratch/$1.log" >&2; exit 1; }
}
compile reference "-O2 -g" &
referencePid=$!
compile measured "" &
measuredPid=$!
wait "$referencePid"
wait "$measuredPid"

read -r refUser refSys refPeak <"$scratch/reference.time"
read -r user sys peak <"$scratch/measured.time"
options=$(grep -o -- ' -O[0-9sg][^ ]*\( -g[0-9]*\)\?' <<<"$command" | tail -n 1)
awk -v ru="$refUser" -v rs="$refSys" -v rp="$refPeak" -v u="$user" -v s="$sys" -v p="$peak" \
    -v options="$options" 'BEGIN {
  reference = ru + rs; measured = u + s; ratio = measured / reference
  printf "wrapper compile (_connect, Python 3), CPU seconds (user+sys) and peak memory\n"
  printf "  reference -O2 -g          %7.1f s  %5.0f MB\n", reference, rp / 1024
  printf "  measured %-16s %7.1f s  %5.0f MB\n", options, measured, p / 1024
  printf "wrapper_compile_ratio=%.2f wrapper_compile_goal=0.50 wrapper_compile_goal_met=%d\n", ratio, ratio <= 0.5
}'
