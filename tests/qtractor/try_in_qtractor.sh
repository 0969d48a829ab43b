#!/bin/bash
# The CLAP in a real CLAP host, Qtractor 0.9.31 (Debian's), on a virtual display with a JACK
# dummy server: its scanner lists the plug-in; a session holding it with a state (drive 13.7 dB,
# LFO 1 on Drive) opens and runs, the plug-in's editor opens, Qtractor saves the session, opens
# what it saved and saves it again, and each saved session shows the plug-in's own values read
# back from the instance. Repeat it with:
#   bash tests/qtractor/try_in_qtractor.sh [build/VXVuruvidad_artefacts/Release]
# Installs qtractor, jackd2, xvfb, openbox and xdotool if missing (root or sudo). Leaves its
# screenshots and the saved session in $VX_QTRACTOR_OUT (default /tmp/vx-qtractor).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
artefacts="$(cd "${1:-$root/build/VXVuruvidad_artefacts/Release}" && pwd)"
render="$(dirname "$(dirname "$artefacts")")/tools/vuruvidad-render"
out="${VX_QTRACTOR_OUT:-/tmp/vx-qtractor}"
fail() { echo "FAIL: $*" >&2; exit 1; }

need=()
for p in qtractor jackd2 xvfb openbox xdotool imagemagick x11-utils; do
    dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}" >/dev/null
fi

rm -rf "$out" && mkdir -p "$out/clap" "$out/home" "$out/session"
cp "$artefacts/CLAP/VX Vuruvidad.clap" "$out/clap/"
clap="$out/clap/VX Vuruvidad.clap"

echo "== Qtractor's scanner"
listing="$(echo "CLAP:$clap" | timeout 60 xvfb-run -a /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan 2>/dev/null)"
echo "$listing"
# type | name | audio in:out | MIDI in:out | parameters in:out | modes
echo "$listing" | grep -q '^CLAP|VX Vuruvidad|2:2|0:0|70:0|GUI' || fail "the scanner does not list the plug-in as a stereo effect with 70 parameters and an editor"

echo "== a session with the plug-in and its state"
python3 -c 'import wave; w = wave.open("'"$out"'/silence.wav", "wb"); w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000); w.writeframes(bytes(4 * 4800)); w.close()'
"$render" "$out/silence.wav" "$out/rendered.wav" --set drive=13.7 --set mod1source="LFO 1" --set mod1target=Drive \
    --set mod1amount=40 --save-state "$out/state.bin" > /dev/null
# Qtractor keeps a CLAP's state as qCompress()ed base64: the length (4 bytes, big-endian), then zlib.
python3 - "$root/tests/qtractor/session.qtr.in" "$out/session/vx-clap-check.qtr" "$clap" "$out/session" "$out/state.bin" <<'EOF'
import base64, struct, sys, zlib
template, target, clap, folder, state = sys.argv[1:]
raw = open(state, "rb").read()
encoded = base64.b64encode(struct.pack(">I", len(raw)) + zlib.compress(raw)).decode()
text = open(template).read().replace("@CLAP@", clap).replace("@DIR@", folder).replace("@STATE@", encoded)
open(target, "w").write(text)
EOF
cp "$out/session/vx-clap-check.qtr" "$out/opened.qtr"

display=":$(( 60 + RANDOM % 30 ))"
export DISPLAY=$display HOME="$out/home" CLAP_PATH="$out/clap" JACK_NO_AUDIO_RESERVATION=1
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
sleep 1
openbox >/dev/null 2>&1 & pids+=($!)
jackd -d dummy -r 48000 -p 256 > "$out/jackd.log" 2>&1 & pids+=($!)
sleep 2

# Reads a session Qtractor saved: the values it read back from the instance (Drive 13.7 of
# 0..24 dB, Mod 1 on LFO 1 as the stepped choice 1, Mod 1's amount +40 % of -100..100, 0.7) and
# the plug-in's own state.
check_saved() {
python3 - "$1" <<'EOF'
import base64, re, struct, sys, zlib
text = open(sys.argv[1]).read()
# (Qt writes the attributes in no fixed order.)
values = {re.search(r'name="([^"]+)"', attributes).group(1): value
          for attributes, value in re.findall(r'<param ([^>]*)>([^<]+)</param>', text)}
def near(name, want):
    got = float(values.get(name, "nan"))
    if not abs(got - want) < 1e-3:
        sys.exit(f"FAIL: Qtractor saved {name} = {got}, the session held {want}")
near("Drive", 13.7 / 24.0)
near("Mod 1 Source", 1.0)
near("Mod 1 Amount", 0.7)
state = re.search(r'<config key="state">([^<]+)</config>', text).group(1)
raw = base64.b64decode("".join(state.split()))
xml = zlib.decompress(raw[4:]).decode("utf-8", "replace")
drive = re.search(r'id="drive" value="([^"]+)"', xml)
if drive is None or abs(float(drive.group(1)) - 13.7) > 1e-4:
    sys.exit("FAIL: the state Qtractor saved is not the plug-in's with drive 13.7")
print(f"saved by Qtractor: {len(values)} parameters, Drive {values['Drive']}, Mod 1 Source {values['Mod 1 Source']}, and the plug-in's state")
EOF
}

# Opens a session in Qtractor, opens the plug-in's editor from the track's plug-in list, saves
# the session through Qtractor (Ctrl+S) and quits. $1: the session, $2: a name for the shots.
open_edit_save() {
    local session=$1 shot=$2
    qtractor "$session" > "$out/qtractor-$shot.log" 2>&1 & local qt=$!
    pids+=($qt)
    for _ in $(seq 1 40); do
        xdotool search --onlyvisible --name 'Qtractor' >/dev/null 2>&1 && break
        sleep 0.5
    done
    sleep 4
    # Without an ALSA sequencer Qtractor reports its MIDI engine missing; the audio engine runs.
    for w in $(xdotool search --onlyvisible --name 'Error' 2>/dev/null || true); do xdotool windowactivate --sync "$w" key Return || true; done
    local window=""
    for _ in $(seq 1 20); do
        window="$(xdotool search --onlyvisible --name 'vx-clap-check' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        sleep 0.5
    done
    [ -n "$window" ] || fail "Qtractor shows no window for $session (log: $out/qtractor-$shot.log)"
    sleep 2
    kill -0 "$qt" || fail "Qtractor quit (log: $out/qtractor-$shot.log)"
    # The plug-in in the track's list (its mixer strip, right of the track name): a double-click
    # opens its editor.
    # (xwininfo gives the window's own corner; xdotool's geometry counts openbox's frame twice.)
    local x y
    x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $NF}')
    y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $NF}')
    xdotool mousemove $((x + 182)) $((y + 181)) click --repeat 2 1
    local editor=""
    for _ in $(seq 1 20); do
        editor="$(xdotool search --onlyvisible --name 'VX Vuruvidad - Track 1' 2>/dev/null | head -n 1 || true)"
        [ -n "$editor" ] && break
        sleep 0.5
    done
    [ -n "$editor" ] || { import -window root "$out/qtractor-$shot-no-editor.png"; fail "the plug-in's editor did not open ($out/qtractor-$shot-no-editor.png)"; }
    sleep 2
    import -window root "$out/qtractor-$shot.png"
    local before
    before="$(stat -c %Y "$session")"
    sleep 1
    xdotool windowactivate --sync "$window" key ctrl+s
    for _ in $(seq 1 20); do
        [ "$(stat -c %Y "$session")" != "$before" ] && break
        sleep 0.5
    done
    [ "$(stat -c %Y "$session")" != "$before" ] || fail "Qtractor did not save $session"
    kill "$qt" 2>/dev/null || true
    wait "$qt" 2>/dev/null || true
}

echo "== Qtractor opens the session, shows the editor and saves it"
open_edit_save "$out/session/vx-clap-check.qtr" first
cp "$out/session/vx-clap-check.qtr" "$out/saved.qtr"
check_saved "$out/saved.qtr"

echo "== Qtractor opens the session it saved, and saves it again"
open_edit_save "$out/session/vx-clap-check.qtr" reopened
cp "$out/session/vx-clap-check.qtr" "$out/saved-again.qtr"
check_saved "$out/saved-again.qtr"
echo "qtractor: all checks passed (screenshots $out/qtractor-first.png, $out/qtractor-reopened.png)"
