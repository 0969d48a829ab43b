#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need. Fast when all are there.
set -euo pipefail

packages=(
    juce-modules-source cmake ninja-build pkg-config g++ ccache
    libasound2-dev libjack-jackd2-dev jackd2 libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxcomposite-dev libxrender-dev libgl-dev libcurl4-gnutls-dev
    libpng-dev libjpeg-dev zlib1g-dev fontconfig-config fonts-dejavu-core
    libgtest-dev libbenchmark-dev xvfb xauth openbox x11-utils imagemagick
    patch locales libhwy-dev libsndfile1-dev
    dpkg-dev file lintian lilv-utils lv2-dev sordi
)

missing=()
for p in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
        missing+=("$p")
    fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages present"
else
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q -o DPkg::Lock::Timeout=900
    $sudo apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}"
fi

# A decimal-comma locale for the session tests (hosts often run under the user's locale).
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    echo "setup: generating the de_DE.UTF-8 locale"
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "setup: could not make de_DE.UTF-8; the locale tests will be skipped"
fi
