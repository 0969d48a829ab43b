#!/usr/bin/env bash
# The main job: set up, build every format, and show what was built.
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
