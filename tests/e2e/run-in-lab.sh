#!/usr/bin/env bash
# Runs the engine's end-to-end tests inside a lab of their own: up, the test
# binary in the client node, down (also when the tests fail).
set -uo pipefail
binary="$1"
shift
root="$(cd "$(dirname "$0")/../.." && pwd)"
lab="$root/tools/lab/lab"
export QVLAB_PREFIX="${QVLAB_PREFIX:-qve2e}"
if [[ $(id -u) -ne 0 ]] || ! unshare --net true 2>/dev/null; then
    echo "run-in-lab: needs root and network namespaces; skipped"
    exit 77
fi
trap '"$lab" down >/dev/null 2>&1' EXIT
"$lab" up || { echo "run-in-lab: the lab did not come up"; exit 1; }
run="${QVLAB_RUN:-/tmp/$QVLAB_PREFIX}"
"$lab" exec client -- env QV_LAB=1 QV_LAB_TOOL="$lab" QVLAB_PREFIX="$QVLAB_PREFIX" \
    QVLAB_RUN="$run" QORVANE_CONFIG="$run/client.conf" "$binary" "$@"
