# Shared by install_test.sh and package_test.sh (sourced): their arguments, a scratch folder
# removed on exit, failing with a reason, and running hosted tests against installed plug-ins.
# usage of both: SCRIPT BUILD_DIR HOST_TESTS
build="$1"
host_tests="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# run_hosted VST3_FOLDER LV2_FOLDER GTEST_FILTER: the hosted tests, loading the bundles there.
run_hosted() {
    VX_TEST_VST3_DIR="$1" VX_TEST_LV2_DIR="$2" "$host_tests" --gtest_filter="$3" \
        || fail "the plug-ins in $1 and $2 do not run in a host"
}
