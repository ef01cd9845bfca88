#!/usr/bin/env bash
# Installs what a build needs, builds the run-time and its tools, and runs the bundled
# example program from its text.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target wexel wexel-tool
# Without a display the run-time would refuse to open its window (exit 252): the example is a
# console program, so it runs headless there.
options=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running the example with --headless." >&2
    options=(--headless "${options[@]}")
fi
build/release/wexel "${options[@]}" examples/hello.wxs
