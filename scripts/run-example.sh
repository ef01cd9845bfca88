#!/usr/bin/env bash
# Installs what a build needs, builds the run-time and its tools, assembles the bundled
# example program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target wexel wexel-tool
build/release/wexel-tool asm examples/hello.wxs -o build/release/hello.wxl
build/release/wexel "$@" build/release/hello.wxl
