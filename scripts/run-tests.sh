#!/usr/bin/env bash
# Installs what the tests need, checks the formatting, builds with warnings as errors, and
# runs the suite three ways: under ASan+UBSan, the fuzz targets replaying their kept corpora,
# and the normal build last. Its builds are its own (build/sanitize, build/fuzz,
# build/werror), so the build of scripts/run-example.sh stays as it was, and everything the
# tests write outside the build folders goes to one temporary folder that is removed at the
# end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=${JOBS:-$(nproc)}  # JOBS=N to share the machine
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wexel-tests.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$TMPDIR" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

echo "== formatting (clang-format, the committed .clang-format)"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build with ASan+UBSan"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DWEXEL_WERROR=ON -DWEXEL_SANITIZE=ON \
    -DWEXEL_BENCH=OFF >/dev/null
cmake --build build/sanitize -j"$jobs"
echo "== tests under ASan+UBSan"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

echo "== fuzz targets (clang, libFuzzer) replaying their corpora"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWEXEL_WERROR=ON -DWEXEL_FUZZ=ON >/dev/null
cmake --build build/fuzz -j"$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/fuzz --output-on-failure -j"$jobs"

echo "== build (warnings are errors)"
cmake -S . -B build/werror -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXEL_WERROR=ON >/dev/null
cmake --build build/werror -j"$jobs"
echo "== tests (the whole suite)"
ctest --test-dir build/werror --output-on-failure -j"$jobs"
