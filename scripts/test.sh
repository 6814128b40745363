#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs the whole test suite headless: once as
# built for use, once more under AddressSanitizer and UndefinedBehaviorSanitizer in a build
# folder of its own, where any report fails the run. The first run holds the Python module's tests
# (python/tests: pytest, the example, a pip install into a virtual environment); the sanitized
# build leaves the module out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The benchmarks are not run by the tests, so the sanitized build leaves them out. Conversions
# of out-of-range reals to integers and divisions by zero count as reports too.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTARVEL_SANITIZE=address,undefined,float-cast-overflow,float-divide-by-zero -DTARVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"
# The leak check does not follow the thread-local storage of libraries loaded at run time (Qt's
# plugins): with it on, the check at exit can read a stale range and fail with a fatal error of its
# own after every test has passed.
export ASAN_OPTIONS="abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:detect_leaks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
