#!/usr/bin/env bash
# Builds Tarvel (installing what is missing) and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tarvel
exec build/app/tarvel "$@"
