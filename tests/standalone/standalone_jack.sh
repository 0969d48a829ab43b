#!/usr/bin/env bash
# The Standalone app plays through JACK: with a JACK server running (the dummy driver here) and
# JACK chosen in its audio settings, the app opens as a JACK client and connects its two inputs
# and outputs to the system ports. Exits 77 (skipped) where JACK or Xvfb is missing.
set -u
app="$1"
for tool in jackd jack_lsp xvfb-run; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
[ -x "$app" ] || { echo "FAIL: no Standalone app at $app"; exit 1; }

work=$(mktemp -d)
export HOME="$work/home" JACK_DEFAULT_SERVER="vx-standalone-$$"
mkdir -p "$HOME/.config"
cleanup() { kill "$app_pid" "$jack_pid" 2> /dev/null; wait 2> /dev/null; rm -rf "$work"; }
trap cleanup EXIT

# What the app's Audio/MIDI Settings save when the user picks JACK and the system ports.
cat > "$HOME/.config/VX Vuruvidad.settings" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
XML

jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq 1 50); do jack_lsp > /dev/null 2>&1 && break; sleep 0.2; done
jack_lsp > /dev/null 2>&1 || { echo "FAIL: the JACK server did not start"; cat "$work/jackd.log"; exit 1; }

xvfb-run -a -s "-screen 0 1400x900x24" "$app" > "$work/app.log" 2>&1 &
app_pid=$!
want="VX Vuruvidad:in_1 system:capture_1
VX Vuruvidad:in_2 system:capture_2
VX Vuruvidad:out_1 system:playback_1
VX Vuruvidad:out_2 system:playback_2"
got=""
for _ in $(seq 1 100); do
    got=$(jack_lsp -c 2> /dev/null | awk '/^[^ ]/ { port = $0; next } port ~ /^VX Vuruvidad:/ { sub(/^ +/, ""); print port, $0 }' | sort)
    [ "$got" = "$want" ] && break
    kill -0 "$app_pid" 2> /dev/null || { echo "FAIL: the app exited"; cat "$work/app.log"; exit 1; }
    sleep 0.2
done
if [ "$got" != "$want" ]; then
    echo "FAIL: the app's JACK ports and connections are"; echo "$got"; echo "expected"; echo "$want"
    jack_lsp -c; cat "$work/app.log"; exit 1
fi
echo "standalone on JACK: $(echo "$got" | wc -l) ports connected to the system ports"
