#!/usr/bin/env bash
# Measures the compile of the Python wrapper of _connect (the Python 3
# module's unit), the build's longest step: the CPU time (user + system of the
# compiler and the assembler) and the peak memory of the tree's own compile
# command against the same command with -O2 -g, the wrapper's options before
# it got its own (goal: at most half of that CPU time). Both compiles run side
# by side, so that they share the machine's load; the whole takes about as
# long as one -O2 -g compile of the wrapper (minutes).
# Usage: scripts/measure-wrapper-compile.sh [TREE]   (default: build, the tree
# of scripts/run-example.sh; any tree configured with the Python module, by
# Makefiles or Ninja)
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build}
object=python/CMakeFiles/velm_python3.dir/connect_wrap_unit.cxx.o

if [ -f "$tree/build.ninja" ]; then
  targets=$(ninja -C "$tree" -t targets all 2>/dev/null || true)
  hasModule=$(grep -c "^$object:" <<<"$targets" || true)
elif [ -f "$tree/Makefile" ]; then
  hasModule=$([ -f "$tree/python/CMakeFiles/velm_python3.dir/build.make" ] && echo 1 || echo 0)
else
  echo "measure-wrapper-compile: $tree is no configured build tree; make one with" >&2
  echo "  cmake -S . -B $tree   (or bash scripts/run-example.sh, which makes build)" >&2
  exit 1
fi
if [ "$hasModule" = 0 ]; then
  echo "measure-wrapper-compile: $tree builds no Python 3 module" >&2
  exit 1
fi
cmake --build "$tree" --target velm_python_wrapper >/dev/null 2>&1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The tree's compile command of the wrapper and the folder it runs in.
if [ -f "$tree/build.ninja" ]; then
  line=$(ninja -C "$tree" -t commands "$object" | tail -n 1)
else
  line=$(make -C "$tree" --no-print-directory -n -B -f python/CMakeFiles/velm_python3.dir/build.make "$object" \
    | grep -- " -c " | tail -n 1)
fi
folder=$tree
if [[ $line =~ ^cd\ ([^ ]+)\ \&\&\ (.*)$ ]]; then
  folder=${BASH_REMATCH[1]}
  line=${BASH_REMATCH[2]}
fi
# Without the compiler cache and the dependency file, writing its object into
# the scratch folder.
command=$(sed -e 's/^[^ ]*ccache //' -e 's/ -MD -MT [^ ]* -MF [^ ]*//' -e "s| -o [^ ]*| -o $scratch/OBJECT.o|" \
  <<<"$line")

compile() {
  (cd "$folder" && /usr/bin/time -f '%U %S %M' -o "$scratch/$1.time" \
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
