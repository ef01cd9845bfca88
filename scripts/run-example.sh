#!/usr/bin/env bash
# Installs what a build needs, builds the run-time and its tools, and runs the bundled
# example program from its text.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target wexel wexel-tool
build/release/wexel "$@" examples/hello.wxs
