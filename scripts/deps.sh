#!/usr/bin/env bash
# Installs the Debian packages a build needs. As root it installs what is missing; otherwise
# it prints the one command that would and stops, so nothing is half set up. apt's own output
# is kept out of sight and shown only when it fails.
# Usage: scripts/deps.sh build|test|bench
#   build: compilers, the libraries and the packaging tools
#   test:  build, plus clang (sanitizers, fuzzing), clang-format, git, and Xvfb with xdotool
#   bench: the interpreters the whole-program benchmark compares with (Lua 5.4, Python 3)
set -euo pipefail

build_packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
                qt6-base-dev libsdl2-dev libfluidsynth-dev timgm6mb-soundfont libmpg123-dev
                libsndfile1-dev fonts-liberation2 fontconfig libfontconfig-dev libx11-dev dpkg-dev
                file)
test_packages=(clang clang-format libclang-rt-14-dev coreutils git xvfb xauth xdotool)
bench_packages=(lua5.4 python3)

case "${1:-build}" in
    build) wanted=("${build_packages[@]}") ;;
    test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
    bench) wanted=("${bench_packages[@]}") ;;
    *) echo "usage: scripts/deps.sh build|test|bench" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Wexel needs these Debian packages; install them and run this command again:" >&2
    echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp "${TMPDIR:-/tmp}/wexel-apt.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
    >"$log" 2>&1; then
    cat "$log" >&2
    echo "scripts/deps.sh: installing the packages failed" >&2
    exit 1
fi
