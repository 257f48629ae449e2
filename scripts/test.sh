#!/usr/bin/env bash
# One command for every test: installs what is missing, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test through
# ctest, then builds the Qt-free libraries with ThreadSanitizer and runs their
# tests again (Debian's Qt is not instrumented, so the Qt tests stay out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --sanitize
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$(nproc)"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_TSAN=ON \
    -DTESSALINE_WERROR=ON -DTESSALINE_BENCH=OFF -DTESSALINE_GUI=OFF
cmake --build build/tsan -j "$(nproc)"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# The compile checks build code, they run nothing: the ASan tree has done them.
ctest --test-dir build/tsan --output-on-failure -j "$(nproc)" -E '^FormatCheck'
