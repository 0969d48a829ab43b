#!/bin/sh
# Installs the build the two ways a user does, checks what lands where, and loads the installed
# plug-ins (not the build folder's) in a host:
#   a system install staged under DESTDIR with prefix /usr, and
#   a user install with --prefix ~/.local, whose plug-ins go to ~/.vst3 and ~/.lv2.
# usage: install_test.sh BUILD_DIR HOST_TESTS
set -eu
. "$(dirname "$0")/common.sh"

expect_file() { [ -f "$1" ] || fail "missing $1"; }

# The installed plug-ins load from where they landed, sound the same and keep sessions.
hosted_checks='Formats/Hosted.RunsTheBinaryInItsBundle/*:Formats/Hosted.SameLatencyAndOutputAsInProcess/*:Formats/Hosted.StateSavedThroughTheHostRestoresEveryParameter/*'

echo "== system install: DESTDIR, prefix /usr"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr > "$work/system.log"
usr="$work/stage/usr"
expect_file "$usr/lib/vst3/VX Vuruvidad.vst3/Contents/x86_64-linux/VX Vuruvidad.so"
expect_file "$usr/lib/lv2/VX Vuruvidad.lv2/manifest.ttl"
expect_file "$usr/lib/lv2/VX Vuruvidad.lv2/libVX Vuruvidad.so"
expect_file "$usr/lib/clap/VX Vuruvidad.clap"
[ ! -e "$usr/share/vst3/presets" ] || fail "factory preset files installed beside the programs (hosts would list each preset twice)"
[ -x "$usr/bin/vx-vuruvidad" ] || fail "no standalone app in bin"
[ -x "$usr/bin/vuruvidad-render" ] || fail "no render tool in bin"
expect_file "$usr/share/applications/vx-vuruvidad.desktop"
expect_file "$usr/share/icons/hicolor/256x256/apps/vx-vuruvidad.png"
grep -qx 'Exec=vx-vuruvidad' "$usr/share/applications/vx-vuruvidad.desktop" || fail "the desktop entry does not start the installed app"
grep -qx 'Icon=vx-vuruvidad' "$usr/share/applications/vx-vuruvidad.desktop" || fail "the desktop entry names another icon"
for page in vuruvidad-render vx-vuruvidad; do
    gzip -dc "$usr/share/man/man1/$page.1.gz" | grep -q '^\.TH' || fail "no manual page for $page"
done
gzip -dc "$usr/share/man/man1/vuruvidad-render.1.gz" | grep -q 'VX Vuruvidad [0-9]' || fail "the manual page has no version"
[ ! -e "$work/stage/$HOME/.vst3" ] || fail "a staged install wrote into the home folder"
"$usr/bin/vuruvidad-render" --list | grep -q '^drive ' || fail "the installed render tool does not run"
run_hosted "$usr/lib/vst3" "$usr/lib/lv2" "$hosted_checks"

echo "== user install: --prefix ~/.local"
home="$work/home"
mkdir -p "$home"
HOME="$home" cmake --install "$build" --prefix "$home/.local" > "$work/user.log"
expect_file "$home/.vst3/VX Vuruvidad.vst3/Contents/x86_64-linux/VX Vuruvidad.so"
expect_file "$home/.lv2/VX Vuruvidad.lv2/manifest.ttl"
expect_file "$home/.clap/VX Vuruvidad.clap"
[ ! -e "$home/.vst3/presets" ] || fail "factory preset files installed beside the programs (hosts would list each preset twice)"
[ -x "$home/.local/bin/vuruvidad-render" ] || fail "no render tool in ~/.local/bin"
expect_file "$home/.local/share/applications/vx-vuruvidad.desktop"
[ ! -e "$home/.local/lib/vst3" ] && [ ! -e "$home/.local/lib/lv2" ] && [ ! -e "$home/.local/lib/clap" ] || fail "a user install put plug-ins under ~/.local/lib"
# Installing again replaces the bundles, and removes the factory preset files an earlier release
# installed (the user's own presets in that folder's neighbours stay).
touch "$home/.vst3/VX Vuruvidad.vst3/Contents/stale-file"
mkdir -p "$home/.vst3/presets/Corvane Audio/VX Vuruvidad" "$home/.vst3/presets/Other Maker/Other"
touch "$home/.vst3/presets/Corvane Audio/VX Vuruvidad/Air.vstpreset" "$home/.vst3/presets/Other Maker/Other/Mine.vstpreset"
HOME="$home" cmake --install "$build" --prefix "$home/.local" > /dev/null
[ ! -e "$home/.vst3/VX Vuruvidad.vst3/Contents/stale-file" ] || fail "a reinstall left old files in the bundle"
[ ! -e "$home/.vst3/presets/Corvane Audio/VX Vuruvidad" ] || fail "a reinstall left an earlier release's factory preset files"
expect_file "$home/.vst3/presets/Other Maker/Other/Mine.vstpreset"
run_hosted "$home/.vst3" "$home/.lv2" "$hosted_checks"
echo "install: all checks passed"
