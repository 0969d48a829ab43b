#!/usr/bin/env bash
# Sets up and builds, runs the main test binary in a Debug build (where any JUCE assertion
# fails the run), then runs the whole test suite through CTest on the Release build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"
debug="${VX_DEBUG_BUILD_DIR:-$root/build-debug}"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

echo
echo "== Debug build: the engine, editor and tool tests with JUCE's assertions live"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build "$debug" --target vuruvidad_tests --parallel "$(nproc)"
log="$debug/debug-tests.log"
# The session fuzz test feeds JUCE's XML parser garbage, on which the parser's own Debug
# diagnostics fire as intended, and the engine equivalence test renders a minute of audio through
# the unoptimised reference engine; the Release run below covers both.
set +e
"$debug/tests/vuruvidad_tests" --gtest_filter=-State.FuzzedBlocks:EngineEquivalence.* > "$log" 2>&1
status=$?
set -e
tail -n 3 "$log"
if grep -q "JUCE Assertion failure" "$log"; then
    echo "JUCE assertions fired in the Debug run:"
    grep -B3 "JUCE Assertion failure" "$log" | head -40
    exit 1
fi
[ "$status" -eq 0 ] || { echo "Debug tests failed (see $log)"; exit "$status"; }

echo
echo "== Release build: the whole suite"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900
