#!/usr/bin/env bash
# Installs, from Debian's archive, everything the build, the program and the
# tests use, plus any further packages named on the command line. Safe to run
# again; needs root.
#
#   bash scripts/install-packages.sh [PACKAGE...]
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    juce-modules-source
    libgtest-dev libbenchmark-dev
    fonts-dosis
    zlib1g-dev imagemagick
    mingw-w64
    clang libclang-rt-14-dev
    xvfb xauth openbox xdotool wmctrl x11-utils
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "${missing[@]}"
fi
