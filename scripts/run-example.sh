#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example scripts against the
# simulated IDE with Python 3 and, where present, Python 2.7.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --examples
# Only what the examples use: the libraries, the simulated IDE and the Python
# module; no tests, benchmarks, tools or fuzz targets.
cmake -S . -B build -DVELM_SANITIZE=OFF -DVELM_BUILD_TESTS=OFF -DVELM_BUILD_BENCH=OFF \
      -DVELM_BUILD_TOOLS=OFF -DVELM_BUILD_FUZZ=OFF
echo "run-example: building; the Python module _connect comes last and takes several minutes"
cmake --build build -j"${VELM_JOBS:-$(nproc)}"
export PYTHONPATH="$PWD/build/python"
export DUVALINK_PATH="$PWD/build/bin"

# The demo's divide-by-zero fails on purpose, so its run ends with status 1;
# that status passes only with exactly that outcome, any other end fails.
run_demo() {
  local output status=0
  output=$("$@" examples/testrun_example.py) || status=$?
  printf '%s\n' "$output"
  if [ "$status" -ne 1 ] || ! grep -qx '4 tests: 3 passed, 1 failed, 0 errors' <<<"$output" \
      || ! grep -q '^divide-by-zero  *failed ' <<<"$output"; then
    echo "run-example: the demo ended with status $status, not with the one expected failure" >&2
    exit 1
  fi
}

echo "== Python 3"
python3 examples/connect_example.py
python3 examples/target_example.py
python3 examples/breakpoint_example.py
python3 examples/call_example.py
python3 examples/testspec_example.py
python3 examples/sourcecode_example.py
python3 examples/analyzer_example.py
run_demo python3
python3 examples/cobertura_example.py
if command -v pyenv >/dev/null 2>&1 && pyenv prefix 2.7.18 >/dev/null 2>&1; then
  echo "== Python 2.7"
  PYENV_VERSION=2.7.18 python examples/connect_example.py
  PYENV_VERSION=2.7.18 python examples/target_example.py
  PYENV_VERSION=2.7.18 python examples/breakpoint_example.py
  PYENV_VERSION=2.7.18 python examples/call_example.py
  PYENV_VERSION=2.7.18 python examples/testspec_example.py
  PYENV_VERSION=2.7.18 python examples/sourcecode_example.py
  PYENV_VERSION=2.7.18 python examples/analyzer_example.py
  PYENV_VERSION=2.7.18 run_demo python
  PYENV_VERSION=2.7.18 python examples/cobertura_example.py
fi
