#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer in its own tree build-test/ (build/ stays the
# user's plain build), and runs every test. VELM_JOBS limits the parallel
# jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=${VELM_JOBS:-$(nproc)}
# Ninja compiles a test program's files while the libraries it links are
# still being built; a tree made earlier by another generator starts anew.
if [ -f build-test/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' build-test/CMakeCache.txt; then
  rm -rf build-test
fi
# The fuzz targets are built here only, so that their corpus replays stay tested.
cmake -S . -B build-test -G Ninja -DVELM_SANITIZE=ON -DVELM_BUILD_TESTS=ON -DVELM_BUILD_BENCH=ON \
      -DVELM_BUILD_FUZZ=ON
cmake --build build-test -j"$jobs"
# A third of a test's time goes to waits (on the simulated target, on child
# processes, on time-outs), so twice the jobs keep the processors busy.
ctest --test-dir build-test --output-on-failure -j"$((jobs * 2))" --timeout 600
