#!/bin/sh
# The Windows Standalone app opens its window under Wine on a virtual display and repaints after
# input: a click on BYPASS must change what the window shows (a window that paints once and
# never again fails). Screenshots before and after land beside $3. $1: wine64, $2: the app.
set -eu
wine=$1 app=$2 shot=$3
mkdir -p "$(dirname "$shot")"
after="${shot%.png}-after-click.png"
display=":$((60 + $$ % 30))"
Xvfb "$display" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
trap 'kill $app_pid $wm $xvfb 2>/dev/null || true; "$(dirname "$wine")/wineserver" -k 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & wm=$!
DISPLAY=$display "$wine" "$app" >/dev/null 2>&1 & app_pid=$!
export DISPLAY=$display
for i in $(seq 60); do
    id=$(xwininfo -root -tree 2>/dev/null | grep '"VX Vuruvidad"' | head -1 | awk '{print $1}')
    if [ -n "$id" ]; then
        sleep 3 # the editor paints
        import -window root "$shot"
        echo "window shown; screenshot: $shot"
        # Wine may have replaced the first window it made: the largest one of that name now.
        id=$(xwininfo -root -tree | grep '"VX Vuruvidad"' | awk '{ split($(NF-1), g, /[x+]/); print g[1] * g[2], $1 }' | sort -n | tail -1 | cut -d' ' -f2)
        # The editor (1036 x 476 at 100 %) sits at the bottom of the window, inside a 1 px
        # border; BYPASS is at (765, 50) in it.
        info=$(xwininfo -id "$id")
        x=$(echo "$info" | awk '/Absolute upper-left X/ {print $4}')
        y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $4}')
        h=$(echo "$info" | awk '/Height:/ {print $2}')
        bx=$((x + 1 + 765)) by=$((y + h - 1 - 476 + 50))
        xdotool mousemove "$bx" "$by" click 1
        sleep 2
        import -window root "$after"
        region="140x40+$((bx - 70))+$((by - 20))"
        changed=$(compare -metric AE "$shot[$region]" "$after[$region]" null: 2>&1 || true)
        if [ "${changed%% *}" = 0 ]; then
            echo "FAIL: the window did not repaint after a click on BYPASS at $bx,$by (see $after)"
            exit 1
        fi
        echo "repainted after a click: $changed pixels changed around BYPASS; screenshot: $after"
        exit 0
    fi
    sleep 1
done
echo "the app's window did not appear within a minute"
exit 1
