#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need. Fast when all are there.
set -euo pipefail

packages=(
    juce-modules-source cmake ninja-build pkg-config g++ ccache
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxcomposite-dev libxrender-dev libgl-dev libcurl4-gnutls-dev
    libpng-dev libjpeg-dev zlib1g-dev fontconfig-config fonts-dejavu-core
    libgtest-dev libbenchmark-dev xvfb xauth openbox x11-utils imagemagick
)

missing=()
for p in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q -o DPkg::Lock::Timeout=900
$sudo apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}"
