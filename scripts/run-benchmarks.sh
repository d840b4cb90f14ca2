#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in a release tree of their
# own, build-release/ (no sanitizers, no tests), and runs each of them.
# Arguments go to every benchmark program (for example
# --benchmark_filter=Parse). VELM_JOBS limits the parallel build jobs.
# A program that fails (a non-zero status, a crash, or a benchmark that
# reports an error: bench/run_one.py judges) is named and the others still
# run; the script then ends with status 1 and lists the failures.
# bench/binding_bench.py and bench/interrupt_bench.py need the Python module,
# which this tree does not build; they are run by hand (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=${VELM_JOBS:-$(nproc)}
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVELM_SANITIZE=OFF \
      -DVELM_BUILD_TESTS=OFF -DVELM_BUILD_BENCH=ON -DVELM_BUILD_PYTHON=OFF
cmake --build build-release -j"$jobs"

shopt -s nullglob
programs=(build-release/bin/bench_*)
if [ ${#programs[@]} -eq 0 ]; then
  echo "no benchmark programs in build-release/bin" >&2
  exit 1
fi

# The figures come from the full form: a short run (bench/shortrun.h) is
# the tests' own.
unset VELM_BENCH_SHORT
output=$(mktemp)
trap 'rm -f "$output"' EXIT
failures=()
for bench in "${programs[@]}"; do
  name=${bench##*/}
  echo "== $name"
  # bench/run_one.py judges the run and says why in its last line.
  set +e
  python3 bench/run_one.py "$bench" "$@" | tee "$output"
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    failures+=("$(tail -n 1 "$output" | sed 's/^== //')")
  fi
done

echo
if [ ${#failures[@]} -eq 0 ]; then
  echo "benchmarks: all ${#programs[@]} programs ran"
  exit 0
fi
echo "benchmarks: ${#failures[@]} of ${#programs[@]} programs failed:"
printf '  %s\n' "${failures[@]}"
exit 1
