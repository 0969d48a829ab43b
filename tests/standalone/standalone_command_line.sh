#!/usr/bin/env bash
# The Standalone app as a command-line program: --help and --version print and exit without a
# window (even with a display to open one), an unknown option is refused with status 2, and with
# no display the app says so on one line and exits 1 instead of crashing.
set -u
app="$1"
version="$2"
[ -x "$app" ] || { echo "FAIL: no Standalone app at $app"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME EXPECTED_STATUS ENV... -- ARGS...: runs the app with a time limit, keeps its output.
run() {
    local name="$1" expected="$2"; shift 2
    local environment=()
    while [ "$1" != "--" ]; do environment+=("$1"); shift; done
    shift
    env "${environment[@]}" timeout 20 "$app" "$@" > "/tmp/vx-cl-$name.out" 2> "/tmp/vx-cl-$name.err"
    local status=$?
    [ "$status" -eq "$expected" ] || fail "$name: exit status $status, expected $expected"
    if grep -qi 'segmentation\|core dumped\|assert' "/tmp/vx-cl-$name.err"; then fail "$name: $(cat "/tmp/vx-cl-$name.err")"; fi
}

run help 0 -u DISPLAY -- --help
grep -q '^Usage: vx-vuruvidad \[--help | --version\]' /tmp/vx-cl-help.out || fail "help: no usage line"
grep -q 'JACK' /tmp/vx-cl-help.out || fail "help: does not say where the audio system is chosen"

run version 0 -u DISPLAY -- --version
[ "$(cat /tmp/vx-cl-version.out)" = "VX Vuruvidad $version" ] || fail "version: '$(cat /tmp/vx-cl-version.out)'"

run unknown 2 -u DISPLAY -- --frobnicate
[ "$(cat /tmp/vx-cl-unknown.err)" = "vx-vuruvidad: unknown option '--frobnicate' (try --help)" ] \
    || fail "unknown option: '$(cat /tmp/vx-cl-unknown.err)'"

for display in unset :999; do
    if [ "$display" = unset ]; then run "no-display-$display" 1 -u DISPLAY --
    else run "no-display-$display" 1 "DISPLAY=$display" --; fi
    err="/tmp/vx-cl-no-display-$display.err"
    [ "$(wc -l < "$err")" -eq 1 ] || fail "no display ($display): not one line: $(cat "$err")"
    grep -q '^vx-vuruvidad: cannot open a display' "$err" || fail "no display ($display): '$(cat "$err")'"
done

# With a display, --help still opens no window: it exits at once instead of running.
if command -v xvfb-run > /dev/null; then
    xvfb-run -a timeout 20 "$app" --help > /tmp/vx-cl-help-x.out 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "help with a display: exit status $status"
    grep -q '^Usage: vx-vuruvidad' /tmp/vx-cl-help-x.out || fail "help with a display: no usage"
fi

[ "$failures" -eq 0 ] && echo "standalone command line: all cases pass"
exit $((failures > 0))
