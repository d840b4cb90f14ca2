#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in a release tree of their
# own, build-release/ (no sanitizers, no tests), and runs each of them.
# Arguments go to every benchmark program (for example
# --benchmark_filter=Parse). VELM_JOBS limits the parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=${VELM_JOBS:-$(nproc)}
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELM_SANITIZE=OFF \
      -DVELM_BUILD_TESTS=OFF -DVELM_BUILD_BENCH=ON -DVELM_BUILD_PYTHON=OFF
cmake --build build-release -j"$jobs"
for bench in build-release/bin/bench_*; do
  echo "== ${bench##*/}"
  "$bench" "$@"
done
