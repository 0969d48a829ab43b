#!/usr/bin/env bash
# The main job: set up, build every format, then render a demo through the plug-in and take a
# picture of its editor. Works without a display.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

artefacts="$build/VXVuruvidad_artefacts/Release"
echo
echo "Built VX Vuruvidad:"
for f in "$artefacts/VST3/VX Vuruvidad.vst3" "$artefacts/LV2/VX Vuruvidad.lv2" "$artefacts/Standalone/VX Vuruvidad"; do
    if [ -e "$f" ]; then echo "  $f"; else echo "  missing: $f" >&2; exit 1; fi
done

demo="$build/demo"
mkdir -p "$demo"
render="$build/tools/vuruvidad-render"
echo
"$build/tools/vuruvidad-demo-signal" "$demo/demo-input.wav" 8

echo
echo "== warm: 9 dB drive, Tape on every band, match on"
"$render" "$demo/demo-input.wav" "$demo/demo-warm.wav" \
    --set drive=9 --set lowmode=Tape --set match=On \
    --save-state "$demo/demo-warm-session.bin"

echo
echo "== hot: 20 dB drive, Pentode lows, Triode mids, Tape highs, match on, 70 % mix"
"$render" "$demo/demo-input.wav" "$demo/demo-hot.wav" \
    --set modelink=Free --set drive=20 --set lowmode=Pentode --set midmode=Triode --set highmode=Tape \
    --set match=On --set mix=70 --snapshot "$demo/editor.png"

echo
echo "== batch: the input and the hot render through the warm session, as 16-bit FLAC, in parallel"
"$render" --out-dir "$demo/flac" --format flac --bits 16 --state "$demo/demo-warm-session.bin" \
    "$demo/demo-input.wav" "$demo/demo-hot.wav"

echo
echo "== Debian package"
(cd "$build" && cpack -G DEB > "$build/cpack.log") || { cat "$build/cpack.log"; exit 1; }
ls -1 "$build"/vx-vuruvidad_*.deb

echo
echo "Demo files in $demo:"
ls -1R "$demo"
