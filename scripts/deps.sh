#!/usr/bin/env bash
# Installs the Debian packages a build needs. As root it installs what is missing; otherwise
# it prints the one command that would and stops, so nothing is half set up.
# Usage: scripts/deps.sh build|test
set -euo pipefail

build_packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
                qt6-base-dev libsdl2-dev libfluidsynth-dev timgm6mb-soundfont libmpg123-dev
                libsndfile1-dev fonts-liberation2 fontconfig libfontconfig-dev dpkg-dev file)
test_packages=(clang clang-format libclang-rt-14-dev lua5.4 python3 coreutils git
               xvfb xauth xdotool)

case "${1:-build}" in
    build) wanted=("${build_packages[@]}") ;;
    test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
    *) echo "usage: scripts/deps.sh build|test" >&2; exit 2 ;;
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
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
