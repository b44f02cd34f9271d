#!/usr/bin/env bash
# Runs the fuzz harnesses of build-asan: fuzz.sh [seconds] [harness...]
# (600 seconds each by default, every harness when none is named). Prints
# each harness's executions per second and total executions; new crashing
# inputs land in fuzz/crashes/<harness>-crash-<sha1>. The corpus grown on the
# way stays in build-asan/fuzz-corpus/, outside the repository.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-asan"
seconds="${1:-600}"
shift || true
if [[ ! "$seconds" =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz.sh [seconds] [harness...]" >&2
    exit 2
fi
if [[ $# -gt 0 ]]; then
    names=("$@")
else
    names=()
    for source in "$root"/fuzz/*_fuzz.cpp; do
        names+=("$(basename "$source" _fuzz.cpp)")
    done
fi
if [[ ! -d "$build" ]]; then
    echo "fuzz: no $build yet: run scripts/sanitize.sh first" >&2
    exit 2
fi
targets=()
for name in "${names[@]}"; do targets+=("${name}_fuzz"); done
flock /tmp/qv-build.lock cmake --build "$build" -j "${QV_JOBS:-2}" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
mkdir -p "$root/fuzz/crashes"
status=0
printf '%-14s %10s %14s %s\n' harness exec/s executions result
for name in "${names[@]}"; do
    work="$build/fuzz-corpus/$name"
    mkdir -p "$work"
    # One log per run: runs of the same harness may go on side by side.
    log="$build/fuzz-corpus/$name.$$.log"
    result=clean
    "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$root/fuzz/crashes/${name}-" "$work" "$root/fuzz/corpus/$name" \
        >"$log" 2>&1 || { result="FOUND (see $log)"; status=1; }
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)"
    printf '%-14s %10s %14s %s\n' "$name" "${rate:-?}" "${executions:-?}" "$result"
done
exit "$status"
