#!/bin/sh
# What LV2 hosts read to draw each parameter's control: its value type, unit and port
# properties (every parameter is automatable, so none is hidden). $1: the bundle's dsp.ttl, $2: the plug-in's URI.
set -eu
ttl=$1 uri=$2
triples=$(mktemp)
trap 'rm -f "$triples"' EXIT
sordi "$ttl" > "$triples"

lv2='http://lv2plug.in/ns/lv2core#' atom='http://lv2plug.in/ns/ext/atom#'
props='http://lv2plug.in/ns/ext/port-props#' units='http://lv2plug.in/ns/extensions/units#'
failed=0
# has PARAMETER PREDICATE OBJECT [not]
has() {
    if grep -qF "<$uri:$1> <$2> <$3> ." "$triples"; then found=yes; else found=no; fi
    want=yes; [ "${4:-}" = not ] && want=no
    if [ "$found" != "$want" ]; then
        echo "$1: expected ${4:-}<$2> <$3>"; failed=1
    fi
}
range='http://www.w3.org/2000/01/rdf-schema#range' property="${lv2}portProperty" unit="${units}unit"

for split in lowsplit highsplit; do
    has $split "$property" "${props}logarithmic"; has $split "$unit" "${units}hz"; has $split "$range" "${atom}Float"
done
has drive "$unit" "${units}db"; has drive "$property" "${props}logarithmic" not
for amount in low mid high mix lowmix midmix highmix lowdynamics middynamics highdynamics; do has $amount "$unit" "${units}pc"; done
for level in lowlevel midlevel highlevel; do has $level "$unit" "${units}db"; has $level "$range" "${atom}Float"; done
for switch in bypass lowsolo midsolo highsolo match delta; do
    has $switch "$range" "${atom}Bool"; has $switch "$property" "${lv2}toggled"
done
# A ticked "Low On" or "Type Link" box would mean "Off" or "Free": these stay named choices.
for choice in lowmode midmode highmode lowbyp midbyp highbyp modelink; do
    has $choice "$range" "${atom}Int"; has $choice "$property" "${lv2}integer"; has $choice "$property" "${lv2}enumeration"
    has $choice "$property" "${lv2}toggled" not
done
has drive "$property" "${props}notOnGUI" not
# Not automatable, yet shown in hosts' generic views: costly to change, not hidden.
has oversampling "$property" "${props}expensive"; has oversampling "$property" "${props}notOnGUI" not
exit $failed
