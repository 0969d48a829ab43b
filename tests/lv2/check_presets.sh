#!/bin/sh
# An LV2 host's preset menu (lilv, as jalv and Ardour read it) lists the factory bank, and the
# bundle's presets validate. $1: the folder holding the bundle, $2: the plug-in's URI, $3: the
# render tool (it lists the bank).
set -eu
folder=$1 uri=$2 render=$3
bundle="$folder/VX Vuruvidad.lv2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$render" --list-presets | sed -n '/^Factory presets:/,/^User presets/p' | grep '^  ' \
    | awk -F '  +' '{ print $2 }' | sort > "$work/bank"
LV2_PATH="$folder" lv2info "$uri" | sed -n '/^\tPresets:/,/^$/p' | sed -e 's/^\tPresets: *//' -e 's/^\t *//' \
    | sed '/^$/d' | sort > "$work/listed"
if [ "$(wc -l < "$work/bank")" -lt 16 ] || ! cmp -s "$work/bank" "$work/listed"; then
    echo "LV2 presets differ from the factory bank:"; diff "$work/bank" "$work/listed" || true
    exit 1
fi

# lv2_validate reports each undeclared property and unlabelled one; none may concern the presets.
(cd "$bundle" && lv2_validate manifest.ttl dsp.ttl ui.ttl) > "$work/validate" 2>&1 || true
if grep -q -i "undefined property\|:Program> has no label" "$work/validate"; then
    grep -i -A3 "undefined property\|has no label" "$work/validate" | head -20
    exit 1
fi
echo "$(wc -l < "$work/listed") presets listed and validated"
