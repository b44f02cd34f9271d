#!/usr/bin/env bash
# The benchmarks: builds what they need, brings a lab of their own up (prefix
# qvbn), runs each figure side by side with its yardstick in one run, prints
# every figure beside its bar and exits non-zero when a bar is missed.
#
#   scripts/bench.sh [--idle-seconds N] [--bulk-mb N] [--only LIST]
#
# LIST is a comma-separated choice of: accuracy, catalogue, batch, routes,
# startup, connected (all by default). --idle-seconds shortens the idle
# measurement while connected (default 300, the figure asked for) when
# trying the script out. Needs root (the lab and the route benchmark make
# network namespaces); the machine's routes, resolver and /etc/ppp are
# checked unchanged at the end.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
idle_seconds=300
bulk_mb=30
only="accuracy,catalogue,batch,routes,startup,connected"
while (($#)); do
    case "$1" in
    --idle-seconds) idle_seconds="$2"; shift 2 ;;
    --bulk-mb) bulk_mb="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *) echo "usage: scripts/bench.sh [--idle-seconds N] [--bulk-mb N] [--only LIST]" >&2; exit 2 ;;
    esac
done
wanted() { [[ ",$only," == *",$1,"* ]]; }
if [[ $(id -u) -ne 0 ]]; then
    echo "bench: needs root (the lab and the route benchmark make network namespaces)" >&2
    exit 2
fi

build="$root/build"
if [[ "${QV_SKIP_BUILD:-0}" != 1 ]]; then
    # A clean clone: configure first, as the build script does.
    if [[ ! -f "$build/build.ninja" ]]; then
        flock /tmp/qv-build.lock cmake -S "$root" -B "$build" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
    fi
    flock /tmp/qv-build.lock cmake --build "$build" -j2 --target qorvane bench_catalogue_bench \
        bench_probe_accuracy bench_route_ops bench_batch_lab bench_startup_lab \
        bench_webview_baseline || { echo "bench: the build failed" >&2; exit 2; }
fi
bin="$build/bench"
client="$build/src/app/qorvane"
lab="$root/tools/lab/lab"
export QVLAB_PREFIX="${QVLAB_PREFIX:-qvbn}"
export QVLAB_RUN="${QVLAB_RUN:-/tmp/$QVLAB_PREFIX}"
out="$root/out/bench"
mkdir -p "$out"

summary=()
missed=0
# One line of the closing table: figure, value, bar, verdict (ok/MISSED/-).
record() {
    summary+=("$(printf '%-46s %-34s %-22s %s' "$1" "$2" "$3" "$4")")
    [[ "$4" == MISSED || "$4" == ERROR ]] && missed=$((missed + 1))
    return 0
}

bash "$root/scripts/machine-state.sh" >"$out/machine.before"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    "$lab" down >/dev/null 2>&1 || true
    bash "$root/scripts/machine-state.sh" >"$out/machine.after"
    if ! cmp -s "$out/machine.before" "$out/machine.after"; then
        echo "bench: the machine's routes, /etc/resolv.conf or /etc/ppp CHANGED:" >&2
        diff "$out/machine.before" "$out/machine.after" >&2 || true
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "bench: $(date -u '+%F %T UTC') on $(uname -n), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "bench: load at start:$(uptime | sed 's/.*load average://')"

# A private X server on a unix socket in /tmp (the client node shares /tmp).
exec 3>"$out/xvfb.display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$out/xvfb.out" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do
    [[ -s "$out/xvfb.display" ]] && break
    sleep 0.1
done
[[ -s "$out/xvfb.display" ]] || { echo "bench: Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$(head -1 "$out/xvfb.display")"

"$lab" up >"$out/lab-up.out" 2>&1 || { cat "$out/lab-up.out" >&2; exit 2; }
labrun="$QVLAB_RUN"
anchor="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["nodes"]["client"]["anchor"])' \
    "$labrun/state.json")"
in_client() { nsenter -t "$anchor" -m -n -- "$@"; }
# The client runs as the lab's desktop user, as installed, beside the helper
# service (root) that changes routes, DNS and links for it.
read -r player player_home player_runtime < <(python3 -c 'import json,sys
p = json.load(open(sys.argv[1]))["player"]; print(p["uid"], p["home"], p["runtime"])' "$labrun/state.json")
# The lab's own "exec --user", without its Python start in the figures.
as_player=(nsenter -t "$anchor" -m -n -- setpriv --reuid="$player" --regid="$player" --init-groups --
    env HOME="$player_home" XDG_RUNTIME_DIR="$player_runtime")
helper_pid="$("$lab" helper status | sed -n 's/^helper: running, pid \([0-9]*\).*/\1/p')"
[[ -n "$helper_pid" ]] || { echo "bench: the lab's helper is not running" >&2; exit 2; }
fresh_config() {
    rm -rf "$out/config" "$out/config-system"
    mkdir -p "$out/config" "$out/config-system"
    chown "$player:$player" "$out/config" "$out/config-system"
}
client_env=(DISPLAY="$DISPLAY" QORVANE_CONFIG="$labrun/client.conf"
    XDG_CONFIG_HOME="$out/config" XDG_CONFIG_DIRS="$out/config-system")
# Extra VAR=VALUE words for the client, to try out rendering settings.
read -r -a extra_env <<<"${QV_BENCH_CLIENT_ENV:-}"
client_env+=("${extra_env[@]}")
# The lab's lines at the delays the accuracy figure asks for; SEA1 answers
# ping only, WX1 not at all (no line fping reaches may show as failed).
addresses=(10.201.1.11 10.201.1.12 10.201.1.13 10.201.2.11 10.201.2.20 10.201.3.11 10.201.3.12 10.201.1.14)
delays=(5 20 50 100 200 400 50 30)
for i in "${!addresses[@]}"; do
    "$lab" set-delay "${addresses[$i]}" "${delays[$i]}" >/dev/null
done

# 1. Probe accuracy beside fping.
if wanted accuracy; then
    echo
    echo "== probe accuracy (50 echoes per line, interleaved with fping) =="
    in_client "$bin/bench_probe_accuracy" --judge ping --count "${QV_BENCH_ECHOES:-50}" "${addresses[@]}" |
        tee "$out/accuracy.out"
    rc=${PIPESTATUS[0]}
    # The worst line of each prober, as its difference from fping against
    # what is allowed. The client, run as a user, probes with the
    # kernel-stamped prober on ping sockets: its figure holds the bar; the
    # same prober on a raw socket (the client run as root where ping sockets
    # are closed) and liboping are shown beside it.
    for column in 12:ping 4:kernel 6:liboping; do
        worst="$(awk -v c="${column%%:*}" '$1 ~ /^10\./ && $2 > 0 { d = $c < 0 ? -$c : $c; r = d / $7; if (r >= w) { w = r; a = $1 " " $c " ms of " $7 } } END { print a }' "$out/accuracy.out")"
        case "${column#*:}" in
        ping)
            verdict="$( ((rc == 0)) && echo ok || { ((rc == 1)) && echo MISSED || echo ERROR; })"
            label="probe vs fping, ping socket (the client's)" ;;
        kernel)
            verdict="$(grep -q 'kernel-stamped PASS' "$out/accuracy.out" && echo "(would pass)" || echo "(would miss)")"
            label="  the same prober on a raw socket" ;;
        liboping)
            verdict="$(grep -q 'liboping PASS' "$out/accuracy.out" && echo "(would pass)" || echo "(would miss)")"
            label="  liboping (raw socket, user-space times)" ;;
        esac
        record "$label" "worst ${worst:-none} allowed" "<= max(1%, 0.2 ms)" "$verdict"
    done
fi

# 2. The catalogue at 50,000 lines: build plus sort.
if wanted catalogue; then
    echo
    echo "== catalogue: build and sort of 50,000 lines =="
    "$bin/bench_catalogue_bench" --benchmark_filter='BM_BuildAndSortCatalogue50000' \
        --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_format=json >"$out/catalogue.json" 2>"$out/catalogue.err"
    figures="$(python3 - "$out/catalogue.json" <<'EOF'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"]
b = runs[0]
print("%.1f %.1f %.1f %.1f" % (b["real_time"], b.get("loadlines_ms", 0), b.get("tree_ms", 0), b.get("sort_ms", 0)))
EOF
)"
    if [[ -n "$figures" ]]; then
        read -r total load tree sort <<<"$figures"
        echo "build+sort median ${total} ms (loadlines ${load} ms, tree ${tree} ms, sort ${sort} ms)"
        verdict="$(awk -v t="$total" 'BEGIN { print ((t < 100) ? "ok" : "MISSED") }')"
        record "50,000 lines: build + sort" "${total} ms (load ${load}, tree ${tree}, sort ${sort})" \
            "< 100 ms" "$verdict"
    else
        cat "$out/catalogue.err" >&2
        record "50,000 lines: build + sort" "-" "< 100 ms" ERROR
    fi
fi

# 2. The batch test of 5,000 lines published by the lab's management server.
if wanted batch; then
    echo
    echo "== batch test: 5,000 lines from the lab's management server, main window drawn under Xvfb =="
    lines="$labrun/mgmt/lines.json"
    cp "$lines" "$out/lines.lab.json"
    python3 "$root/bench/biglines.py" "$lines" 5000
    in_client env "${client_env[@]}" QT_QPA_PLATFORM=xcb "$bin/bench_batch_lab" --expect 5000 \
        2>"$out/batch.err" | tee "$out/batch.out"
    rc=${PIPESTATUS[0]}
    cp "$out/lines.lab.json" "$lines"
    longest="$(sed -n 's/.*longest window-thread stretch *\([0-9.]*\) ms.*/\1/p' "$out/batch.out")"
    pass_s="$(sed -n 's/.*one full pass *\([0-9.]*\) s .*ratio \([0-9.]*\).*/\1 s (x\2 of 250 s)/p' "$out/batch.out")"
    flight="$(sed -n 's/.*probes in flight at most *\([0-9]*\).*/\1/p' "$out/batch.out")"
    [[ -z "$longest" ]] && rc=2
    record "batch 5,000: longest window-thread stretch" "${longest:--} ms" "< 16 ms" \
        "$(awk -v l="${longest:-999}" -v r="$rc" 'BEGIN { print (r == 2 ? "ERROR" : (l < 16 ? "ok" : "MISSED")) }')"
    record "batch 5,000: one full pass" "${pass_s:--}" "5,000 x 50 ms = 250 s" "-"
    record "batch 5,000: probes in flight at most" "${flight:--}" "<= 40" \
        "$( [[ -n "$flight" ]] && ((flight <= 40)) && echo ok || echo MISSED)"
fi

# 3. Route operations in a private namespace the benchmark makes itself.
if wanted routes; then
    echo
    echo "== route operations: netlink back end beside ip route =="
    "$bin/bench_route_ops" --rounds 100 | tee "$out/routes.out"
    rc=${PIPESTATUS[0]}
    slowest="$(awk '/x  (ok|MISSED)$/ { r = $(NF-1); sub("x", "", r); if (m == "" || r + 0 < m + 0) { m = r } } END { print m }' "$out/routes.out")"
    cycle="$(sed -n 's/.*cycle.*median \([0-9.]*\) ms, worst \([0-9.]*\) ms.*/\1 ms (worst \2 ms)/p' "$out/routes.out")"
    record "route steps: ours faster than ip route by" "${slowest:--}x at the slowest step" ">= 10x" \
        "$(awk -v s="${slowest:-0}" 'BEGIN { print ((s >= 10) ? "ok" : "MISSED") }')"
    record "route connect+disconnect cycle (median)" "${cycle:--}" "< 50 ms" \
        "$(awk -v c="$(echo "$cycle" | cut -d' ' -f1)" 'BEGIN { print ((c != "" && c < 50) ? "ok" : "MISSED") }')"
    ((rc > 1)) && record "route benchmark" "failed to run" "-" ERROR
    # The same cycle with the resolver files on a tmpfs: how much of it is
    # the disk's (the files are written with fsync).
    "$bin/bench_route_ops" --rounds 20 --files-on-tmpfs >"$out/routes-tmpfs.out"
    grep -E 'cycle|medians:' "$out/routes-tmpfs.out" | sed 's/^/  tmpfs: /'
    cycle_tmpfs="$(sed -n 's/.*cycle.*median \([0-9.]*\) ms, worst \([0-9.]*\) ms.*/\1 ms (worst \2 ms)/p' "$out/routes-tmpfs.out")"
    record "  the same, resolver files on a tmpfs" "${cycle_tmpfs:--}" "(for the cause)" "-"
fi

# 5. Start-up, with the management server at 0 ms.
if wanted startup; then
    echo
    echo "== start-up: 10 runs of the real client in the lab's client node =="
    "$lab" set-delay 10.201.0.2 0 >/dev/null
    "$lab" set-delay 10.201.0.3 0 >/dev/null
    fresh_config
    "$bin/bench_startup_lab" --runs 10 -- "${as_player[@]}" env "${client_env[@]}" "$client" |
        tee "$out/startup.out"
    rc=${PIPESTATUS[0]}
    signin="$(sed -n 's/.*sign-in window drawn \([0-9.]*\) ms.*/\1/p' "$out/startup.out")"
    main="$(sed -n 's/.*main window drawn \([0-9.]*\) ms.*/\1/p' "$out/startup.out")"
    record "start to sign-in window drawn (median of 10)" "${signin:--} ms" "(no bar)" \
        "$( ((rc == 0)) && echo - || echo ERROR)"
    record "登录 to main window drawn (median of 10)" "${main:--} ms" "(no bar)" \
        "$( ((rc == 0)) && echo - || echo ERROR)"
fi

# 4. Cost while connected: idle, then during a bulk download through the
# tunnel; memory beside a plain window with one web view.
if wanted connected; then
    echo
    echo "== cost while connected: ${idle_seconds} s idle, then a ${bulk_mb} MiB download through the tunnel =="
    fresh_config
    # Started and signed in by the start-up tool, which leaves it running.
    kept="$("$bin/bench_startup_lab" --runs 1 --keep -- "${as_player[@]}" \
        env "${client_env[@]}" "$client" | sed -n 's/^kept //p')"
    read -r client_pid main_window <<<"$kept"
    connected_ok=0
    if [[ -n "${client_pid:-}" && -n "${main_window:-}" ]]; then
        connected_ok=1
        pids+=("$client_pid")
    fi
    sample() { python3 "$root/bench/proctree.py" "$client_pid"; }
    if ((connected_ok)); then
        sleep 2
        # The first line (SH1), mode one, connect: positions as scripts/run.sh uses them.
        xdotool mousemove --window "$main_window" "${QV_ROW1_X:-160}" "${QV_ROW1_Y:-242}" click 1
        xdotool mousemove --window "$main_window" "${QV_MODE1_X:-186}" "${QV_MODE1_Y:-155}" click 1
        xdotool mousemove --window "$main_window" "${QV_CONNECT_X:-565}" "${QV_CONNECT_Y:-138}" click 1
        connected_ok=0
        for _ in $(seq 1 300); do
            if in_client ip -4 -br addr show ppp0 2>/dev/null | grep -q '[0-9]\.[0-9]'; then
                connected_ok=1
                break
            fi
            sleep 0.1
        done
    fi
    if ((connected_ok)); then
        # Let the connect's own work settle before the idle window opens.
        sleep 5
        read -r own0 helpers0 _ _ hz < <(sample)
        read -r service0 _ service_rss _ _ < <(python3 "$root/bench/proctree.py" "$helper_pid")
        t0=$(date +%s.%N)
        sleep "$idle_seconds"
        read -r own1 helpers1 rss_own rss_helpers _ < <(sample)
        read -r service1 _ service_rss _ _ < <(python3 "$root/bench/proctree.py" "$helper_pid")
        t1=$(date +%s.%N)
        idle_service="$(awk -v a="$service0" -v b="$service1" -v s="$t0" -v e="$t1" -v hz="$hz" 'BEGIN { printf "%.3f", (b - a) / hz / (e - s) * 100 }')"
        idle_cpu="$(awk -v a="$own0" -v b="$own1" -v s="$t0" -v e="$t1" -v hz="$hz" 'BEGIN { printf "%.3f", (b - a) / hz / (e - s) * 100 }')"
        idle_helpers="$(awk -v a="$helpers0" -v b="$helpers1" -v s="$t0" -v e="$t1" -v hz="$hz" 'BEGIN { printf "%.3f", (b - a) / hz / (e - s) * 100 }')"
        in_client ip -4 -br addr show ppp0
        read -r own0 helpers0 _ _ _ < <(sample)
        t0=$(date +%s.%N)
        in_client python3 -c 'import sys, urllib.request
n = len(urllib.request.urlopen("http://10.202.0.100/bulk?mb=%s" % sys.argv[1], timeout=600).read())
print("bench: downloaded %d bytes through the tunnel" % n)' "$bulk_mb"
        read -r own1 helpers1 rss_own_bulk rss_helpers_bulk _ < <(sample)
        t1=$(date +%s.%N)
        bulk_cpu="$(awk -v a="$own0" -v b="$own1" -v s="$t0" -v e="$t1" -v hz="$hz" 'BEGIN { printf "%.2f", (b - a) / hz / (e - s) * 100 }')"
        bulk_s="$(awk -v s="$t0" -v e="$t1" 'BEGIN { printf "%.1f", e - s }')"
        still_up="$(in_client ip -4 -br addr show ppp0 2>/dev/null | grep -c '[0-9]\.[0-9]')"
        baseline="$(in_client env DISPLAY="$DISPLAY" "${extra_env[@]}" "$bin/bench_webview_baseline" 2>/dev/null | grep 'webview baseline')"
        base_own="$(echo "$baseline" | sed -n 's/.*resident \([0-9]*\) kB own.*/\1/p')"
        base_all="$(echo "$baseline" | sed -n 's/.*own, \([0-9]*\) kB with helpers.*/\1/p')"
        echo "idle: client ${idle_cpu}% of one core (web engine helpers ${idle_helpers}%), resident ${rss_own} kB (+ helpers ${rss_helpers} kB)"
        echo "idle: the helper service ${idle_service}% of one core, resident ${service_rss} kB"
        echo "bulk: ${bulk_mb} MiB in ${bulk_s} s, client ${bulk_cpu}% of one core, resident ${rss_own_bulk} kB; link still up: ${still_up}"
        echo "$baseline"
        record "idle CPU while connected (${idle_seconds} s)" "${idle_cpu}% of one core (helpers ${idle_helpers}%)" "< 0.5%" \
            "$(awk -v c="$idle_cpu" 'BEGIN { print ((c < 0.5) ? "ok" : "MISSED") }')"
        record "  the helper service meanwhile" "${idle_service}% of one core, ${service_rss} kB" "(reported)" "-"
        record "CPU during bulk download" "${bulk_cpu}% (${bulk_mb} MiB in ${bulk_s} s)" "(reported)" "-"
        record "resident memory vs web view window" \
            "$(awk -v a="$rss_own" -v b="${base_own:-0}" 'BEGIN { printf "%d/%d kB = %.2f", a, b, b ? a / b : 0 }')" \
            "(ratio reported)" "-"
        record "  the same with web engine helpers" \
            "$(awk -v a="$((rss_own + rss_helpers))" -v b="${base_all:-0}" 'BEGIN { printf "%d/%d kB = %.2f", a, b, b ? a / b : 0 }')" \
            "(ratio reported)" "-"
    else
        echo "bench: the client did not sign in or connect" >&2
        record "cost while connected" "the link did not come up" "< 0.5% idle" ERROR
    fi
    kill -TERM "$client_pid" 2>/dev/null
    for _ in $(seq 1 200); do
        kill -0 "$client_pid" 2>/dev/null || break
        sleep 0.1
    done
fi

echo
echo "bench: load at end:$(uptime | sed 's/.*load average://')"
printf '%-46s %-34s %-22s %s\n' "figure" "value" "bar" "verdict"
for line in "${summary[@]}"; do echo "$line"; done
if ((missed)); then
    echo "bench: $missed bar(s) missed or figure(s) not measured"
    exit 1
fi
echo "bench: every bar met"
