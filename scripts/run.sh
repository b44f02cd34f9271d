#!/usr/bin/env bash
# The run command: installs what is needed, builds, starts the reference
# management server on loopback with its demo account and catalogue, points
# the client at it and starts the client.
#
# With a display the client simply runs; sign in as demo / demo123.
# Without one it runs under Xvfb, signs in by typing like a person would, and
# leaves screenshots of the sign-in window and the main window in
# out/screenshots/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

run="$root/out/run"
shots="$root/out/screenshots"
mkdir -p "$run" "$shots"
cat >"$run/qorvane.conf" <<CONF
[server]
discoveryprimary=127.0.0.1:8006
discoveryfallback=127.0.0.1:8005
bannerhost=127.0.0.1:8006
CONF
export QORVANE_CONFIG="$run/qorvane.conf"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

python3 "$root/tools/refserver/refserver.py" --log "$run/refserver.log" >"$run/refserver.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
    grep -q "refserver: ready" "$run/refserver.out" 2>/dev/null && break
    if ! kill -0 "${pids[0]}" 2>/dev/null; then
        cat "$run/refserver.out" >&2
        echo "run: the reference server did not start (ports 8005/8006 taken?)" >&2
        exit 1
    fi
    sleep 0.1
done
echo "run: reference server on 127.0.0.1:8006 and 127.0.0.1:8005 (log: $run/refserver.log)"

client="$root/build/src/app/qorvane"
if [[ -n "${DISPLAY:-}" && "${QV_HEADLESS:-0}" != 1 ]]; then
    echo "run: sign in as demo / demo123"
    "$client"
    exit $?
fi

# Headless: a private X server, a scripted sign-in and two screenshots.
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$run/xvfb.out" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
# Settings of the demo stay inside out/run, fresh for every run.
rm -rf "$run/config" "$run/config-system"
export XDG_CONFIG_HOME="$run/config" XDG_CONFIG_DIRS="$run/config-system"
"$client" >"$run/client.out" 2>&1 &
client_pid=$!
pids+=("$client_pid")

window_named() { timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -1; }
signin="$(window_named 'Qorvane')"
sleep 3 # let the banner and the bulletin pages render
import -window root "$shots/signin.png"
xdotool windowfocus --sync "$signin" 2>/dev/null || true
xdotool type --delay 30 demo
xdotool key Tab
xdotool type --delay 30 demo123
xdotool key Return
for _ in $(seq 1 300); do
    grep -q '"endpoint": "page".*news.htm' "$run/refserver.log" 2>/dev/null && break
    kill -0 "$client_pid" 2>/dev/null || { cat "$run/client.out" >&2; exit 1; }
    sleep 0.2
done
sleep 4 # the first show fills the catalogue and loads both pages
import -window root "$shots/main.png"
echo "run: screenshots in $shots (signin.png, main.png)"
