#!/usr/bin/env bash
# Configures and builds every target (plug-in formats, tools, tests, benchmarks) in Release.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"

# ccache hits across fresh build folders of the same checkout.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)"
