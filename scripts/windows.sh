#!/usr/bin/env bash
# Builds VX Vuruvidad's VST3 for 64-bit Windows on this Debian machine with MinGW-w64.
# Installs what it needs from Debian's archive: the cross compiler, Wine, and the sources of the
# libraries that have no MinGW package (Highway, libpng, libjpeg, GoogleTest), which it builds
# static into build-windows/deps. Caches them there between runs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${VX_WINDOWS_BUILD_DIR:-$root/build-windows}"
deps="$out/deps"
jobs="$(nproc)"
toolchain="$root/cmake/windows/mingw-w64.cmake"

packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev wine64 wine xvfb xauth zip
          dpkg-dev cmake ninja-build ccache pkg-config juce-modules-source libgtest-dev openbox x11-utils imagemagick xdotool)
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
missing=()
for p in "${packages[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "windows: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q -o DPkg::Lock::Timeout=900
    $sudo apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}"
fi

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
mkdir -p "$deps/src"

# Debian's own sources of a package, unpacked once (a deb-src entry of ours if none is there).
debian_source() {
    local package=$1 dir="$deps/src/$1"
    [ -d "$dir" ] && return 0
    if [ -z "$(apt-cache showsrc "$package" 2>/dev/null)" ]; then
        if [ ! -f /etc/apt/sources.list.d/vx-debian-src.sources ]; then
            echo "windows: adding Debian's source archive"
            $sudo tee /etc/apt/sources.list.d/vx-debian-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
            $sudo apt-get update -q -o DPkg::Lock::Timeout=900
        fi
    fi
    (cd "$deps/src" && apt-get source -q "$package" >/dev/null 2>&1 && mv "$(find . -maxdepth 1 -type d -name "$package*" ! -name "$package" | head -n 1)" "$package")
}

# A CMake project built static for Windows into $deps, once.
cmake_dependency() {
    local name=$1 source=$2; shift 2
    [ -f "$deps/.built-$name" ] && return 0
    echo "windows: building $name"
    cmake -S "$source" -B "$deps/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVX_WINDOWS_DEPS="$deps" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" >/dev/null
    cmake --build "$deps/build/$name" -j "$jobs" >/dev/null
    cmake --install "$deps/build/$name" >/dev/null
    touch "$deps/.built-$name"
}

debian_source highway
cmake_dependency highway "$deps/src/highway" -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF \
    -DHWY_ENABLE_INSTALL=ON
# The vector math the generators use is header-only (the rest of contrib, vqsort, is not needed).
mkdir -p "$deps/include/hwy/contrib"
cp -r "$deps/src/highway/hwy/contrib/math" "$deps/include/hwy/contrib/"
debian_source libpng1.6
cmake_dependency libpng "$deps/src/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
debian_source libjpeg-turbo
cmake_dependency libjpeg "$deps/src/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
cp "$deps/src/libjpeg-turbo/jpegint.h" "$deps/include/" # JUCE's reader includes it
# JUCE includes jpeglib.h inside a namespace of its own, after windows.h: there the library's
# "boolean" must be declared whether or not rpcndr.h was read.
sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1|' "$deps/include/jconfig.h"

# The plug-in, from the same sources as on Linux, and the tests that run under Wine.
juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep -m1 '/JUCEConfig.cmake$')")"
product="$out/product"
cmake -S "$root" -B "$product" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVX_WINDOWS_DEPS="$deps" \
      -DCMAKE_BUILD_TYPE=Release -DJUCE_DIR="$juce_dir" >/dev/null
echo "windows: building the VST3, the Standalone app and the tests"
cmake --build "$product" -j "$jobs" --target VXVuruvidad_VST3 VXVuruvidad_CLAP VXVuruvidad_Standalone vuruvidad_windows_tests vuruvidad_windows_host_tests
artefacts="$product/VXVuruvidad_artefacts/Release"
bundle="$artefacts/VST3/VX Vuruvidad.vst3"
dll="$bundle/Contents/x86_64-win/VX Vuruvidad.vst3"
app="$artefacts/Standalone/VX Vuruvidad.exe"

# Wine in a prefix of its own; a virtual display, which JUCE's message loop needs under Wine.
wine="/usr/lib/wine/wine64"
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || xvfb-run -a "$wine" wineboot --init >/dev/null 2>&1 || true

echo "windows: checking what the VST3 imports and exports"
"$root/tests/windows/check_binary.sh" "$dll"

echo "windows: the engine, state and preset tests under Wine"
(cd "$product" && xvfb-run -a "$wine" ./vuruvidad_windows_tests.exe)

echo "windows: the built VST3 in a Windows host under Wine"
(cd "$product" && xvfb-run -a "$wine" ./vuruvidad_windows_host_tests.exe)

echo "windows: the Standalone app's window under Wine"
"$root/tests/windows/standalone_under_wine.sh" "$wine" "$app" "$out/screenshots/standalone-wine.png"

# The zip for users: the VST3 bundle, the CLAP, the app, a short read-me and the licence. The factory presets are
# the plug-in's programs, which every VST3 host lists; preset files beside them would be listed
# twice by hosts that read both.
echo "windows: packing the zip"
version="$(sed -n 's/^project(VXVuruvidad VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
stage="$out/zip/VX Vuruvidad"
rm -rf "$out/zip" && mkdir -p "$stage"
cp -r "$bundle" "$stage/"
cp "$artefacts/CLAP/VX Vuruvidad.clap" "$stage/"
cp "$app" "$stage/"
cp "$root/packaging/windows/README.txt" "$stage/README.txt"
cp "$root/packaging/copyright" "$stage/LICENSE.txt"
zipfile="$out/VX-Vuruvidad-$version-windows-x64.zip"
rm -f "$zipfile"
(cd "$out/zip" && zip -qr -X "$zipfile" "VX Vuruvidad")
echo "windows: $zipfile"
