#!/usr/bin/env bash
# Builds the libraries, the simulated connection library and the execution
# tests with ThreadSanitizer in their own tree build-tsan/, and runs the rows
# of C++ threads there: two runners on two connections from two threads.
# The first report of a race ends the run with a failure. Run by hand (the
# normal sanitized build runs the same rows in CI). VELM_JOBS limits the
# parallel jobs (default: the number of processors); further arguments go
# to the test program (e.g. --gtest_repeat=20).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${VELM_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_SANITIZE=OFF \
      -DVELM_BUILD_TESTS=ON -DVELM_BUILD_BENCH=OFF -DVELM_BUILD_FUZZ=OFF -DVELM_BUILD_PYTHON=OFF \
      "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
      "-DCMAKE_C_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
      "${launcher[@]}"
cmake --build build-tsan -j"$jobs" --target duvalink_sim execution_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  build-tsan/bin/execution_tests --gtest_filter='TwoRunnersTest.*' "$@"
echo "ThreadSanitizer: no race in the rows of C++ threads."
