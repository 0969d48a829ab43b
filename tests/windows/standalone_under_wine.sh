#!/bin/sh
# The Windows Standalone app opens its window under Wine on a virtual display; a screenshot of
# it lands in $3. $1: wine64, $2: the app.
set -eu
wine=$1 app=$2 shot=$3
mkdir -p "$(dirname "$shot")"
display=":$((60 + $$ % 30))"
Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
trap 'kill $app_pid $wm $xvfb 2>/dev/null || true; "$(dirname "$wine")/wineserver" -k 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & wm=$!
DISPLAY=$display "$wine" "$app" >/dev/null 2>&1 & app_pid=$!
for i in $(seq 60); do
    if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -q '"VX Vuruvidad"'; then
        sleep 3 # the editor paints
        DISPLAY=$display import -window root "$shot"
        echo "window shown; screenshot: $shot"
        exit 0
    fi
    sleep 1
done
echo "the app's window did not appear within a minute"
exit 1
