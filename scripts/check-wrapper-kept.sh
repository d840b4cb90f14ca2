#!/usr/bin/env bash
# Checks that the generated Python wrapper of _connect is made once and then
# kept: neither a second build nor a second configure regenerates it while no
# interface changed (regenerating it recompiles the module for minutes). Works
# in a scratch Ninja tree without tests; takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
configure() {
  cmake -S . -B "$tree" -G Ninja -DVELM_SANITIZE=OFF -DVELM_BUILD_TESTS=OFF -DVELM_BUILD_BENCH=OFF \
        -DVELM_BUILD_PYTHON=ON >"$tree/configure.log" 2>&1 || { cat "$tree/configure.log" >&2; exit 1; }
}
# The build's own report of the wrapper target, "no work to do" once it is made.
buildWrapper() {
  ninja -C "$tree" -d explain velm_python_wrapper >"$tree/build.log" 2>&1 || { cat "$tree/build.log" >&2; exit 1; }
}
expectKept() {
  buildWrapper
  if ! grep -q 'no work to do' "$tree/build.log"; then
    echo "check-wrapper-kept: $1 regenerated the wrapper:" >&2
    grep 'ninja explain' "$tree/build.log" | grep -v 'is dirty$' >&2 || true
    exit 1
  fi
}

configure
if ! grep -q 'velm_python_wrapper' <(ninja -C "$tree" -t targets all); then
  echo "check-wrapper-kept: SWIG was not found, there is no wrapper to check" >&2
  exit 1
fi
buildWrapper
grep -q 'Generating the Python wrapper of _connect' "$tree/build.log" \
  || { echo "check-wrapper-kept: the first build did not generate the wrapper" >&2; exit 1; }
expectKept "a second build"
configure
expectKept "a build after a second configure"
echo "check-wrapper-kept: the wrapper is kept"
