#!/bin/sh
# Builds the Debian package, checks its fields, dependencies and file list, lets lintian judge
# it, and runs the plug-ins unpacked from it in a host.
# usage: package_test.sh BUILD_DIR HOST_TESTS
set -eu
. "$(dirname "$0")/common.sh"

(cd "$build" && cpack -G DEB -B "$work" > "$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/vx-vuruvidad_*_amd64.deb)"
echo "built $deb"

dpkg-deb --info "$deb"
[ "$(dpkg-deb --field "$deb" Package)" = vx-vuruvidad ] || fail "package name"
[ "$(dpkg-deb --field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "version is not the project's ($version)"
depends="$(dpkg-deb --field "$deb" Depends)"
for library in libc6 libstdc++6 libsndfile1 libhwy1 libasound2 libfreetype6 libx11-6; do
    echo "$depends" | grep -q "\\b$library\\b" || fail "Depends lacks $library: $depends"
done

dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' > "$work/contents"
for path in \
    "./usr/lib/vst3/VX Vuruvidad.vst3/Contents/x86_64-linux/VX Vuruvidad.so" \
    "./usr/lib/lv2/VX Vuruvidad.lv2/libVX Vuruvidad.so" \
    "./usr/lib/lv2/VX Vuruvidad.lv2/manifest.ttl" \
    "./usr/lib/lv2/VX Vuruvidad.lv2/dsp.ttl" \
    "./usr/lib/clap/VX Vuruvidad.clap" \
    "./usr/bin/vx-vuruvidad" \
    "./usr/bin/vuruvidad-render" \
    "./usr/share/applications/vx-vuruvidad.desktop" \
    "./usr/share/icons/hicolor/256x256/apps/vx-vuruvidad.png" \
    "./usr/share/man/man1/vuruvidad-render.1.gz" \
    "./usr/share/man/man1/vx-vuruvidad.1.gz" \
    "./usr/share/doc/vx-vuruvidad/copyright" \
    "./usr/share/doc/vx-vuruvidad/changelog.gz"; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
# No factory preset files beside the programs (hosts would list each preset twice).
grep -v '/$' "$work/contents" | grep -v '^\./usr/\(lib/vst3\|lib/lv2\|lib/clap\|bin\|share/lintian/overrides\|share/applications\|share/icons\|share/man\|share/doc\)/' \
    && fail "files outside the expected folders"

# Every lintian tag, down to pedantic: none may remain.
lintian --info --display-info --pedantic --fail-on error,warning,info,pedantic "$deb" 2>&1 \
    | grep -v 'running with root privileges' || true
lintian --display-info --pedantic --fail-on error,warning,info,pedantic "$deb" > /dev/null 2>&1 || fail "lintian reports tags"

dpkg-deb -x "$deb" "$work/root"
run_hosted "$work/root/usr/lib/vst3" "$work/root/usr/lib/lv2" 'Formats/Hosted.RunsTheBinaryInItsBundle/*'
echo "package: all checks passed"
