#!/bin/sh
# Runs a command on a fresh virtual display with a window manager (JUCE's windows need one).
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 1; "$@"; rc=$?; kill $wm 2>/dev/null; exit $rc' _ "$@"
