#!/usr/bin/env bash
# Installs the Debian packages the build and its tests need, only those that
# are missing.
set -euo pipefail

# With --examples, only what scripts/run-example.sh builds and runs: no test,
# benchmark or fuzzing tools and no browser.
# gcc-multilib: the simulated target's compiler is checked against gcc -m32.
packages=(cmake g++ make ninja-build libgtest-dev libgmock-dev googletest libbenchmark-dev
          libxerces-c-dev swig libyaml-cpp-dev libyaml-dev clang libclang-rt-dev gcc-multilib)
# The report checks: a headless browser and libxml2's XSLT and XML tools.
# Without the browser's recommended packages it stays near 120 MB.
reportPackages=(chromium xsltproc libxml2-utils)
if [ "${1:-}" = "--examples" ]; then
  packages=(cmake g++ make libxerces-c-dev swig)
  reportPackages=(xsltproc)
elif [ $# -gt 0 ]; then
  echo "usage: install-deps.sh [--examples]" >&2
  exit 2
fi

missingOf() {
  local p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || echo "$p"
  done
}
missing=($(missingOf "${packages[@]}"))
missingReport=($(missingOf "${reportPackages[@]}"))
if [ $((${#missing[@]} + ${#missingReport[@]})) -gt 0 ]; then
  echo "installing: ${missing[*]} ${missingReport[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y -qq "${missing[@]}"
  fi
  if [ ${#missingReport[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${missingReport[@]}"
  fi
fi

# Python 2.7 with headers comes through pyenv; Python 3 is the default python3.
if ! command -v pyenv >/dev/null 2>&1 || ! pyenv prefix 2.7.18 >/dev/null 2>&1; then
  echo "warning: pyenv's Python 2.7.18 is not available; the Python 2.7 module is skipped" >&2
fi
