#!/usr/bin/env bash
# Sets up and builds, runs the engine, editor, tool and hosted tests in a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer (where a JUCE assertion, a memory error, a leak
# or undefined behaviour fails the run), the thread stress tests under ThreadSanitizer (where a
# data race fails the run), then the whole suite through CTest on the Release build,
# then the Windows build (cross-compiled with MinGW-w64) and its tests under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VX_BUILD_DIR:-$root/build}"
sanitized="${VX_DEBUG_BUILD_DIR:-$root/build-debug}"
started=$SECONDS

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

echo
echo "== Debug build with AddressSanitizer and UndefinedBehaviorSanitizer: the engine, editor,"
echo "   tool and hosted tests, JUCE's assertions live"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The LV2 build step loads the plug-in to write its Turtle; leaks there are JUCE's, not a test's.
export ASAN_OPTIONS="detect_leaks=0"
cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=address,undefined > /dev/null
cmake --build "$sanitized" --target vuruvidad_tests vuruvidad_host_tests --parallel "$(nproc)"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Left to the Release run: the engine equivalence test, which renders a minute of audio through
# the unoptimised reference engine.
ctest --test-dir "$sanitized" --label-regex '^sanitized$' --exclude-regex '^EngineEquivalence\.' \
      --output-on-failure --parallel "$(nproc)" --timeout 1800
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo
echo "== ThreadSanitizer: the thread stress tests, about a minute, failing on any data race"
VX_STRESS_SECONDS="${VX_STRESS_SECONDS:-45}" bash "$root/scripts/tsan.sh"

echo
echo "== Release build: the whole suite"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900

echo
echo "== Windows: the VST3 and the Standalone app cross-compiled, tested under Wine, and the zip"
bash "$root/scripts/windows.sh"
echo "test command: $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
