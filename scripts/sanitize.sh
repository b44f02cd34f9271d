#!/usr/bin/env bash
# The sanitizer run of the test command: builds build-asan with clang's
# address and undefined-behaviour sanitizers (and libFuzzer's coverage), runs
# the unit tests there, then every fuzz harness over its seed corpus and for
# a short run with a fixed seed. Any sanitizer report, leak or fuzzer finding
# fails the script; a finding is kept under fuzz/crashes/.
#
# Left out of the ctest run: the lab and end-to-end tests (they run our code
# inside the lab, already covered by the normal run), the reference server's
# own Python tests, and the format and layer checks (no code of ours runs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
jobs="${QV_JOBS:-2}"
# Seconds of fresh fuzzing per harness after the corpus replay: a dozen
# harnesses stay inside about four minutes.
fuzz_seconds="${QV_SANITIZE_FUZZ_SECONDS:-15}"

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -fsanitize=fuzzer-no-link"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DQV_BUILD_BENCHMARKS=OFF -DQV_BUILD_FUZZERS=ON >/dev/null
flock /tmp/qv-build.lock cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

status=0
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 900 \
    -E '^(lab_.*|refserver|layers|format)$') || status=1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$root/fuzz/crashes"
for harness in "$build"/fuzz/*_fuzz; do
    name="$(basename "$harness" _fuzz)"
    corpus="$root/fuzz/corpus/$name"
    mkdir -p "$work/$name/corpus" "$work/$name/found"
    # The corpus as it is (every kept reproducer among it), then new inputs
    # from a fixed seed into a scratch corpus, never into the repository's.
    if ! "$harness" -runs=0 -timeout=25 -artifact_prefix="$work/$name/found/" "$corpus" \
        >"$work/$name/replay.log" 2>&1 ||
        ! "$harness" -seed=1 -max_total_time="$fuzz_seconds" -timeout=25 \
            -artifact_prefix="$work/$name/found/" "$work/$name/corpus" "$corpus" \
            >"$work/$name/run.log" 2>&1; then
        echo "sanitize: $name FAILED" >&2
        tail -n 60 "$work/$name/replay.log" "$work/$name/run.log" 2>/dev/null >&2 || true
        for found in "$work/$name/found"/*; do
            [[ -e "$found" ]] || continue
            cp "$found" "$root/fuzz/crashes/${name}-$(basename "$found")"
            echo "sanitize: input kept as fuzz/crashes/${name}-$(basename "$found")" >&2
        done
        status=1
    else
        echo "sanitize: $name clean ($(grep -c . <(ls "$corpus")) seeds, ${fuzz_seconds}s run)"
    fi
done
exit "$status"
