#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail

packages=(cmake g++ make ninja-build libgtest-dev libgmock-dev googletest libbenchmark-dev
          libxerces-c-dev swig libyaml-cpp-dev clang libclang-rt-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

# Python 2.7 with headers comes through pyenv; Python 3 is the default python3.
if ! command -v pyenv >/dev/null 2>&1 || ! pyenv prefix 2.7.18 >/dev/null 2>&1; then
  echo "warning: pyenv's Python 2.7.18 is not available; the Python 2.7 module is skipped" >&2
fi
