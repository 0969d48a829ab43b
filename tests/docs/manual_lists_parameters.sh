#!/bin/sh
# The render tool's manual page lists every parameter exactly as --list prints it.
# $1: the render tool, $2: the built manual page.
set -eu
render=$1 page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$render" --list | sed -e 's/-/\\-/g' -e 's/ *$//' > "$work/list"
sed 's/ *$//' "$page" > "$work/page"
[ "$(wc -l < "$work/list")" -gt 20 ] || { echo "--list printed too little"; exit 1; }
status=0
while IFS= read -r line; do
    grep -qxF -- "$line" "$work/page" || { echo "not in the manual page: $line"; status=1; }
done < "$work/list"
exit $status
