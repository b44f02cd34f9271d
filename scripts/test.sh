#!/usr/bin/env bash
# The test command: installs what is needed, builds, runs every test, and
# checks that the machine's own routes, resolver and /etc/ppp came through
# the whole suite byte for byte unchanged (every test that dials or routes
# works inside namespaces of its own).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
machine_state() { bash "$root/scripts/machine-state.sh"; }
before="$(machine_state)"
cd "$root/build"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2 --timeout 900 || status=$?
bash "$root/scripts/sanitize.sh" || status=1
after="$(machine_state)"
if [[ "$before" != "$after" ]]; then
    echo "test: the machine's routes, /etc/resolv.conf or /etc/ppp CHANGED during the tests:" >&2
    diff <(echo "$before") <(echo "$after") >&2 || true
    status=1
else
    echo "test: the machine's routes, /etc/resolv.conf and /etc/ppp are unchanged"
fi
bash "$root/scripts/package.sh" || status=1
exit "$status"
