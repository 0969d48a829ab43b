#!/usr/bin/env bash
# Starts the Standalone app in a virtual X display with a window manager, waits for its window
# and saves a screenshot. Exits 77 (skipped) where Xvfb or the window manager is missing.
set -u
app="$1"
shot="$2"

for tool in xvfb-run openbox xwininfo import; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done
[ -x "$app" ] || { echo "FAIL: no Standalone app at $app"; exit 1; }

export VX_APP="$app" VX_SHOT="$shot"
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
    openbox > /dev/null 2>&1 &
    sleep 1
    "$VX_APP" > /tmp/vx-standalone.log 2>&1 &
    app_pid=$!
    found=""
    for _ in $(seq 1 60); do
        if ! kill -0 "$app_pid" 2> /dev/null; then
            echo "FAIL: the app exited early"; cat /tmp/vx-standalone.log; exit 1
        fi
        if xwininfo -root -tree | grep -q "\"VX Vuruvidad\""; then found=yes; break; fi
        sleep 0.5
    done
    if [ -z "$found" ]; then
        echo "FAIL: no window titled VX Vuruvidad"; xwininfo -root -tree | head -30; kill "$app_pid"; exit 1
    fi
    sleep 2 # let it paint
    id=$(xwininfo -root -tree | grep "\"VX Vuruvidad\"" | head -1 | awk "{print \$1}")
    geometry=$(xwininfo -id "$id" | grep -E "Width|Height" | tr -s " " | cut -d" " -f3 | paste -sd x)
    import -window root "$VX_SHOT"
    echo "window $id $geometry; screenshot $VX_SHOT"
    kill "$app_pid"
    wait "$app_pid" 2> /dev/null
    exit 0
'
