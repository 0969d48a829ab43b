#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer (a build folder of its own: TSan cannot share one with
# the other sanitizers) and runs the thread stress test: the audio thread, host automation and
# the type link, session saves and loads, and the open editor with its timers, all at once.
# Any data race fails the run. The test command runs it, and the same tests unsanitized.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tsan="${VX_TSAN_BUILD_DIR:-$root/build-tsan}"
started=$SECONDS

bash "$root/scripts/setup.sh"

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# Optimised: at -O0 under TSan the editor paints only a few times in the stress test's 10 s.
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=thread > /dev/null
cmake --build "$tsan" --target vuruvidad_tests --parallel "$(nproc)"

echo
echo "== ThreadSanitizer: at least ${VX_STRESS_SECONDS:-10} s of every thread a host runs, until each has done its share"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# TSan needs the fixed memory layout that some kernels' full address randomisation breaks.
run=("$tsan/tests/vuruvidad_tests" --gtest_filter='ThreadStress.*')
if setarch "$(uname -m)" -R true 2> /dev/null; then
    run=(setarch "$(uname -m)" -R "${run[@]}")
fi
"${run[@]}"
echo "tsan: no data race; $(( SECONDS - started )) s"
