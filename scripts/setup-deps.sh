#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, only when some are
# missing; a no-op taking a fraction of a second otherwise.
set -euo pipefail

# Further packages a caller needs (the fuzzers' clang, say) come as arguments.
# fonts-ipafont-gothic gives the error messages' Japanese glyphs (a 3.5 MB download; Noto CJK is 57 MB).
# libclang-rt-14-dev holds the header FuzzedDataProvider.h, with which the tests build the fuzz
# targets to run them over their seeds.
# The Python module (python/) builds with pybind11 and NumPy, installs with pip through setuptools
# and wheel (no download: pip's --no-build-isolation), and its tests and example use pytest and
# matplotlib.
packages=(cmake g++ ninja-build libgtest-dev libbenchmark-dev qt6-base-dev qt6-svg-dev
  fonts-dejavu-core fonts-ipafont-gothic nlohmann-json3-dev libhwy-dev libopenmpi-dev openmpi-bin
  libclang-rt-14-dev
  pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib python3-setuptools
  python3-wheel python3-pip python3-venv)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
