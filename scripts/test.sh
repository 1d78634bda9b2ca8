#!/usr/bin/env bash
# Builds Vellumo and runs every test: the unit tests, then the X11 tests inside a private
# X server, then the Wayland tests inside a private headless sway. Under CI (CI=true) or
# with --sanitize the unit tests also run in an AddressSanitizer + UndefinedBehaviorSanitizer
# build, and under CI with clang++ present every
# fuzz target of tests/fuzz runs for FUZZ_SECONDS (30) from its seed corpus.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

sanitize=0
[ "${CI:-}" = "true" ] && sanitize=1
[ "${1:-}" = "--sanitize" ] && sanitize=1

scripts/install-deps.sh || exit 1
scripts/build.sh || exit 1

failed=0
jobs="$(nproc)"

echo "== unit tests"
ctest --test-dir build -L unit --no-tests=error --timeout 300 --output-on-failure -j "$jobs" || failed=1

echo "== X11 tests (private X server)"
scripts/with-xvfb.sh --tray -- ctest --test-dir build -L x11 --no-tests=error --timeout 300 --output-on-failure || failed=1

echo "== Wayland tests (private headless sway)"
scripts/with-sway.sh -- ctest --test-dir build -L wayland --no-tests=error --timeout 300 --output-on-failure || failed=1

echo "== install and Debian package"
scripts/check-install.sh || failed=1

if [ "$sanitize" -eq 1 ]; then
    echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
    BUILD_DIR="$root/build-asan" \
        CMAKE_EXTRA_ARGS="-DVELLUMO_SANITIZE=ON -DVELLUMO_BUILD_BENCH=OFF -DVELLUMO_BUILD_X11_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug" \
        scripts/build.sh || exit 1
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir build-asan -L unit --no-tests=error --timeout 300 --output-on-failure -j "$jobs" || failed=1
fi

if [ "${CI:-}" = "true" ] && command -v clang++ >/dev/null 2>&1; then
    echo "== fuzz targets (${FUZZ_SECONDS:-30} s each)"
    BUILD_DIR="$root/build-fuzz" \
        CMAKE_EXTRA_ARGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELLUMO_FUZZ=ON -DVELLUMO_BUILD_TESTS=OFF -DVELLUMO_BUILD_BENCH=OFF" \
        scripts/build.sh fuzzers || exit 1
    mkdir -p "$root/build-fuzz/findings"
    for fuzzer in "$root"/build-fuzz/fuzz/fuzz_*; do
        name="${fuzzer##*/fuzz_}"
        echo "-- $name"
        # The run's new inputs go to a scratch folder, not into the committed seeds.
        scratch="$(mktemp -d)"
        LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0" \
        "$fuzzer" -max_total_time="${FUZZ_SECONDS:-30}" -print_final_stats=1 \
            -artifact_prefix="$root/build-fuzz/findings/$name-" \
            "$scratch" "$root/tests/fuzz/corpus/$name" || failed=1
        rm -rf "$scratch"
    done
fi

if [ "$failed" -ne 0 ]; then
    echo "Some tests failed."
    exit 1
fi
echo "All tests passed."
