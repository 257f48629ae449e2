#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan, every
# library instrumented) and runs one of them on its seeds.
#   scripts/fuzz.sh                     lists the targets
#   scripts/fuzz.sh <target> [seconds]  runs <target> (default 600 s); the
#                                       corpus grows in build/fuzz-corpus/<target>
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >/dev/null
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSALINE_FUZZ=ON -DTESSALINE_TESTS=OFF -DTESSALINE_BENCH=OFF -DTESSALINE_GUI=OFF >/dev/null
targets=$(grep -rhoE 'tessaline_add_fuzzer\([a-z_]+' fuzz --include=CMakeLists.txt | sed 's/.*(//' | sort)
if [ $# -eq 0 ]; then
    echo "Fuzz targets:"; echo "$targets" | sed 's/^/  /'
    exit 0
fi
target=$1
seconds=${2:-600}
echo "$targets" | grep -qx "$target" || { echo "unknown fuzz target: $target" >&2; exit 2; }
cmake --build build/fuzz --target "$target" -j "$(nproc)"
binary=$(find build/fuzz/fuzz -type f -name "$target" -perm -u+x | head -n 1)
seeds=$(find fuzz -type d -path "*/seeds/$target" | head -n 1)
corpus="build/fuzz-corpus/$target"
mkdir -p "$corpus"
# Every input runs in milliseconds: one that takes 10 s is a hang, reported as
# a time-out (libFuzzer's own limit of 1,200 s would hide it in a short run).
"$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "$corpus" ${seeds:+"$seeds"}
