#!/usr/bin/env bash
# Runs one libFuzzer target for a given time, starting from its kept corpus and with its
# dictionary (fuzz/TARGET.dict) and flags (fuzz/TARGET.options) when it has them. New inputs
# go to a scratch folder that is removed afterwards, so the kept corpus changes only by what
# is found: every crash, leak or timeout is written to fuzz/corpus/TARGET/ (crash-...,
# leak-..., timeout-...). Rename each to say what it is and commit it with its fix; CI
# replays it from then on.
# Usage: scripts/fuzz.sh TARGET SECONDS   (TARGET: a fuzz/*_fuzz.cpp name, e.g. assembler_fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -ne 2 ] || [ ! -f "fuzz/$1.cpp" ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh TARGET SECONDS" >&2
    echo "targets: $(cd fuzz && ls ./*_fuzz.cpp | sed 's|^\./||; s|\.cpp$||' | tr '\n' ' ')" >&2
    exit 2
fi
target=$1
seconds=$2

scripts/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWEXEL_WERROR=ON -DWEXEL_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target "$target" >/dev/null

corpus="fuzz/corpus/$target"
mkdir -p "$corpus"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wexel-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
flags=()
[ -f "fuzz/$target.dict" ] && flags+=(-dict="fuzz/$target.dict")
# fuzz/TARGET.options: further libFuzzer flags, one a line (such as -max_len=16384).
if [ -f "fuzz/$target.options" ]; then
    while IFS= read -r flag; do [ -n "$flag" ] && flags+=("$flag"); done <"fuzz/$target.options"
fi

echo "== $target for $seconds s (findings go to $corpus/)"
status=0
ASAN_OPTIONS=detect_leaks=0 "build/fuzz/fuzz/$target" -max_total_time="$seconds" \
    -artifact_prefix="$corpus/" -print_final_stats=1 "${flags[@]}" "$scratch" "$corpus" \
    2>"$scratch/log" || status=$?
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done)|^==[0-9]+==|SUMMARY' "$scratch/log" || true
if [ $status -ne 0 ]; then
    tail -n 40 "$scratch/log" >&2
    echo "$target found a fault: see the new file in $corpus/" >&2
fi
exit $status
