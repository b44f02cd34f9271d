#!/usr/bin/env bash
# The run command: installs what is needed, builds, brings the lab up (a
# private network world in namespaces: gateway with per-line delays,
# management server, line servers running pptpd and xl2tpd, a game host) and
# starts the client inside the lab's client node, pointed at the lab's
# management server.
#
# With a display the client simply runs; sign in as demo / demo123. Without
# one it runs under Xvfb, signs in and runs the batch latency test like a
# person would, and leaves screenshots in out/screenshots/.
#
# Everything the client changes (routes, DNS, /etc/ppp) lands inside the lab;
# the script checks that the machine's own routes, /etc/resolv.conf and
# /etc/ppp are byte for byte the same afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ $(id -u) -ne 0 ]]; then
    echo "run: needs root (the lab makes network and mount namespaces)" >&2
    exit 1
fi
if [[ "${QV_SKIP_BUILD:-0}" != 1 ]]; then # 1: use the client already built
    bash "$root/scripts/install-deps.sh"
    flock /tmp/qv-build.lock bash "$root/scripts/build.sh"
fi

lab="$root/tools/lab/lab"
export QVLAB_PREFIX="${QVLAB_PREFIX:-qvlab}"
labrun="${QVLAB_RUN:-/tmp/$QVLAB_PREFIX}"
export QVLAB_RUN="$labrun"
run="$root/out/run"
shots="$root/out/screenshots"
mkdir -p "$run" "$shots"

machine_state() { bash "$root/scripts/machine-state.sh"; }
machine_state >"$run/machine.before"

pids=()
cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    cp "$labrun/client/helper.out" "$run/helper.out" 2>/dev/null || true
    "$lab" down >/dev/null 2>&1 || true
    machine_state >"$run/machine.after"
    if cmp -s "$run/machine.before" "$run/machine.after"; then
        echo "run: the machine's routes, /etc/resolv.conf and /etc/ppp are unchanged"
    else
        echo "run: the machine's routes, /etc/resolv.conf or /etc/ppp CHANGED:" >&2
        diff "$run/machine.before" "$run/machine.after" >&2 || true
        status=1
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$lab" up
"$lab" status | sed -n '1p'

# The client's settings stay inside out/run, fresh for every run; its
# configuration file is the lab's (the management server's lab addresses).
rm -rf "$run/config" "$run/config-system"
client_env=(QORVANE_CONFIG="$labrun/client.conf" XDG_CONFIG_HOME="$run/config"
    XDG_CONFIG_DIRS="$run/config-system")
client="$root/build/src/app/qorvane"
# The client runs as the lab's desktop user, its routes, DNS and links
# changed by the helper service that runs as root in the client node.
# QV_CLIENT_AS=root runs it as root instead, changing the machine itself.
if [[ "${QV_CLIENT_AS:-user}" == root ]]; then
    as_client=()
else
    as_client=(--user)
    if ! "$lab" helper status >/dev/null; then
        echo "run: the lab's helper did not start (see $labrun/client/helper.out)" >&2
        exit 1
    fi
    player="$("$lab" exec --user client -- id -u)"
    mkdir -p "$run/config" "$run/config-system"
    chown "$player:$player" "$run/config" "$run/config-system"
fi
run_client() { "$lab" exec "${as_client[@]}" client -- env "${client_env[@]}" "$@"; }

if [[ -n "${DISPLAY:-}" && "${QV_HEADLESS:-0}" != 1 ]]; then
    # The X server must be reachable from the client node: a local display's
    # socket in /tmp/.X11-unix is (the node shares /tmp), a TCP display is not.
    echo "run: sign in as demo / demo123; to change a line's delay meanwhile:"
    echo "run:   $lab set-delay 10.201.1.11 120"
    run_client DISPLAY="$DISPLAY" ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} "$client"
    exit $?
fi

# Headless: a private X server on a unix socket in /tmp (the client node
# shares /tmp), a scripted tour and screenshots.
exec 3>"$run/xvfb.display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$run/xvfb.out" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do
    [[ -s "$run/xvfb.display" ]] && break
    kill -0 "${pids[0]}" 2>/dev/null || { cat "$run/xvfb.out" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(head -1 "$run/xvfb.display")"
# A system tray in the top right corner, for the client's tray icon.
trayer --edge top --align right --widthtype request --height 24 --transparent false \
    --SetDockType true >"$run/trayer.out" 2>&1 &
pids+=($!)

run_client DISPLAY="$DISPLAY" "$client" >"$run/client.out" 2>&1 &
client_pid=$!
pids+=("$client_pid")
requests="$labrun/mgmt/requests.log"

# Waits until the management server's log has a request matching $1.
wait_request() {
    for _ in $(seq 1 300); do
        grep -q "$1" "$requests" 2>/dev/null && return 0
        kill -0 "$client_pid" 2>/dev/null || { cat "$run/client.out" >&2; exit 1; }
        sleep 0.2
    done
    echo "run: no request matching $1 within a minute" >&2
    exit 1
}

# A screenshot once the screen has stopped changing (pages rendered, tables
# filled): two captures half a second apart differ in fewer pixels than a
# blinking text cursor has.
settled_shot() {
    local previous="$run/settle-a.png" current="$run/settle-b.png" differ
    import -window root "$previous"
    for _ in $(seq 1 40); do
        sleep 0.5
        import -window root "$current"
        differ="$(compare -metric AE "$previous" "$current" null: 2>&1 || true)"
        [[ "${differ%% *}" =~ ^[0-9]+$ ]] && ((${differ%% *} < 100)) && break
        mv "$current" "$previous"
    done
    mv "$current" "$1"
    rm -f "$previous"
}

signin="$(timeout 60 xdotool search --sync --onlyvisible --name 'Qorvane' | head -1)"
wait_request '"path": "/qvrnclient73/right.htm"'
settled_shot "$shots/signin.png"
xdotool windowfocus --sync "$signin" 2>/dev/null || true
xdotool type --delay 30 demo
xdotool key Tab
xdotool type --delay 30 demo123
xdotool key Return
wait_request '"endpoint": "page".*news.htm'
settled_shot "$shots/main.png"
client_machine() {
    "$lab" exec client -- sh -c 'ip -4 route show table all; cat /etc/resolv.conf'
}
client_machine_start="$(client_machine)"
client_has_link() {
    "$lab" exec client -- ip -4 -br addr show ppp0 2>/dev/null | grep -q '[0-9]\.[0-9]'
}
machine_back() {
    [[ "$(client_machine)" == "$client_machine_start" ]] && ! client_has_link
}
# Says $1 when the lab machine is as at the start, else $2 and how it differs,
# and ends the run.
expect_machine_back() { # success text, failure text
    if machine_back; then
        echo "run: $1"
    else
        echo "run: $2:" >&2
        diff <(echo "$client_machine_start") <(client_machine) >&2 || true
        exit 1
    fi
}

# The batch latency test ("批量测速", right of "单个测速" above the line
# tree; positions relative to the main window as it is laid out today). The
# test repeats until paused (the same button, then captioned "暂停测速"); it
# is paused once every row of the area's four lines has its colour: green
# with a delay, grey for the dead line.
main="$(xdotool search --onlyvisible --name 'Qorvane' | tail -1)"
eval "$(xdotool getwindowgeometry --shell "$main")"
batch_x="${QV_BATCH_X:-442}" batch_y="${QV_BATCH_Y:-125}"
row_colour() { # $1: row of the line tree, from 1
    import -window root -crop "1x1+$((X + 256))+$((Y + 222 + 20 * $1))" txt:- 2>/dev/null | tail -1 |
        grep -o '#[0-9A-F]\{6\}'
}
xdotool mousemove --window "$main" "$batch_x" "$batch_y" click 1
for _ in $(seq 1 120); do
    coloured=0
    for row in 1 2 3 4; do
        [[ "$(row_colour "$row")" != "#FFFFFF" ]] && coloured=$((coloured + 1))
    done
    ((coloured == 4)) && break
    sleep 0.5
done
xdotool mousemove --window "$main" "$batch_x" "$batch_y" click 1
settled_shot "$shots/batchtest.png"

# Connect in mode one to the fastest line, as a person would: the first row
# of the tree (sorted by delay), the "模式一" radio, the connect button
# ("启动连接", right of the line group). Positions are relative to the main
# window as it is laid out today (the menu bar adds 23 pixels).
# Waits until the link is up (or down) for at most $2 seconds; a client that
# ends meanwhile ends the run.
wait_link() { # up|down seconds
    for _ in $(seq 1 $(($2 * 5))); do
        if [[ $1 == up ]]; then
            client_has_link && return 0
            kill -0 "$client_pid" 2>/dev/null || { cat "$run/client.out" >&2; exit 1; }
        else
            client_has_link || return 0
        fi
        sleep 0.2
    done
    return 1
}
xdotool mousemove --window "$main" "${QV_ROW1_X:-160}" "${QV_ROW1_Y:-242}" click 1
xdotool mousemove --window "$main" "${QV_MODE1_X:-186}" "${QV_MODE1_Y:-155}" click 1
xdotool mousemove --window "$main" "${QV_CONNECT_X:-565}" "${QV_CONNECT_Y:-138}" click 1
if ! wait_link up 30; then
    settled_shot "$shots/connect-failed.png"
    echo "run: the link did not come up within 30 s (see connect-failed.png)" >&2
    exit 1
fi
# Traffic through the tunnel to the game host, then the window after two
# ticks of the traffic display and again a little later: data and online
# time grow.
"$lab" exec client -- python3 -c 'import urllib.request
urllib.request.urlopen("http://10.202.0.100/bulk?mb=4", timeout=60).read()'
sleep 9
settled_shot "$shots/connected.png"
"$lab" exec client -- python3 -c 'import urllib.request
urllib.request.urlopen("http://10.202.0.100/bulk?mb=2", timeout=60).read()'
sleep 8
settled_shot "$shots/connected-later.png"
# Disconnect ("断开连接", right of the connect button).
xdotool mousemove --window "$main" "${QV_DISCONNECT_X:-718}" "${QV_DISCONNECT_Y:-138}" click 1
wait_link down 10 || true
settled_shot "$shots/disconnected.png"

# Mode two (L2TP through xl2tpd) to the same line, then disconnected again.
# Its first use on a machine asks to set the remote access parameter first
# (a message box over the main window), answered with its OK button.
xdotool mousemove --window "$main" "${QV_MODE2_X:-252}" "${QV_MODE2_Y:-155}" click 1
xdotool mousemove --window "$main" "${QV_CONNECT_X:-565}" "${QV_CONNECT_Y:-138}" click 1
for _ in $(seq 1 25); do
    notice="$(xdotool getwindowfocus 2>/dev/null)" || true
    if [[ -n "$notice" && "$notice" != "$main" ]] &&
        xdotool getwindowname "$notice" 2>/dev/null | grep -q Qorvane; then
        settled_shot "$shots/mode2-notice.png"
        xdotool key Return
        break
    fi
    sleep 0.2
done
if ! wait_link up 40; then
    settled_shot "$shots/connect-mode2-failed.png"
    echo "run: the mode two link did not come up within 40 s (see connect-mode2-failed.png)" >&2
    exit 1
fi
sleep 3
settled_shot "$shots/connected-mode2.png"
xdotool mousemove --window "$main" "${QV_DISCONNECT_X:-718}" "${QV_DISCONNECT_Y:-138}" click 1
if ! wait_link down 20; then
    echo "run: the mode two link is still up 20 s after the disconnect" >&2
    exit 1
fi
echo "run: connected and disconnected in mode one (PPTP) and mode two (L2TP)"
xdotool mousemove --window "$main" "${QV_MODE1_X:-186}" "${QV_MODE1_Y:-155}" click 1

# The dialogs from the main menu: 帐户管理 (帐户注册, 修改密码) and 高级设置.
menu_dialog() { # $1 $2: menu title position, $3 $4: item position (0 0: none), $5: shot
    xdotool mousemove --window "$main" "$1" "$2" click 1
    sleep 0.5
    if (($3 > 0)); then
        xdotool mousemove --window "$main" "$3" "$4" click 1
    fi
    sleep 1
    settled_shot "$shots/$5"
    xdotool key Escape
    sleep 0.5
}
menu_dialog 35 11 60 36 register.png
menu_dialog 35 11 60 60 changepassword.png
menu_dialog 155 11 0 0 advanced.png

# The tray menu: a right click on the tray icon in the top right corner.
xdotool mousemove 1268 12 click 3
sleep 1
settled_shot "$shots/traymenu.png"
xdotool key Escape

# Killed while connected (SIGTERM, as a logout or a closed terminal would):
# the exit sequence still hangs up and puts the lab machine back.
xdotool mousemove --window "$main" "${QV_CONNECT_X:-565}" "${QV_CONNECT_Y:-138}" click 1
wait_link up 30 || { echo "run: the second connect did not come up" >&2; exit 1; }
pkill -TERM -f "^$client\$"
for _ in $(seq 1 100); do
    pgrep -f "^$client\$" >/dev/null || break
    sleep 0.1
done
expect_machine_back "killed while connected, the client put the lab machine's routes and DNS back" \
    "killed while connected, the client left the lab machine changed"

# The client again, signed in as before; the main window is drawn once the
# management server has served its news page.
restart_and_sign_in() {
    pkill -TERM -f "^$client\$" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
    lines_before="$(wc -l <"$requests")"
    run_client DISPLAY="$DISPLAY" "$client" >>"$run/client.out" 2>&1 &
    client_pid=$!
    pids+=("$client_pid")
    signin=""
    for _ in $(seq 1 300); do
        signin="$(xdotool search --onlyvisible --name 'Qorvane' 2>/dev/null | tail -1)" || true
        [[ -n "$signin" ]] && break
        sleep 0.2
    done
    sleep 2
    xdotool windowfocus --sync "$signin" 2>/dev/null || true
    xdotool type --delay 30 demo
    xdotool key Tab
    xdotool type --delay 30 demo123
    xdotool key Return
    for _ in $(seq 1 300); do
        tail -n +"$((lines_before + 1))" "$requests" | grep -q '"endpoint": "page".*news.htm' && break
        sleep 0.2
    done
}

# Killed with SIGKILL while connected (a crash): nothing of the client runs
# to put the machine back. Run as the user, the helper sees the client's bus
# name go and undoes what it changed for it: with the lockout on ("断线状态时
# 自动禁止本地网络"), the default route it took among it. Run as root,
# `qorvane --restore` does it from the records the client wrote before each
# change. (The remembered line connects again.)
restart_and_sign_in
main="$(xdotool search --onlyvisible --name 'Qorvane' | tail -1)"
if ((${#as_client[@]})); then
    xdotool mousemove --window "$main" "${QV_LOCKOUT_X:-526}" "${QV_LOCKOUT_Y:-285}" click 1
fi
xdotool mousemove --window "$main" "${QV_MODE1_X:-186}" "${QV_MODE1_Y:-155}" click 1
xdotool mousemove --window "$main" "${QV_CONNECT_X:-565}" "${QV_CONNECT_Y:-138}" click 1
if ! wait_link up 30; then
    settled_shot "$shots/restart-connect-failed.png"
    echo "run: the connect after the restart did not come up (see restart-connect-failed.png)" >&2
    exit 1
fi
settled_shot "$shots/connected-lockout.png"
if ((${#as_client[@]})) && "$lab" exec client -- ip -4 route show default | grep -qv ppp; then
    echo "run: the lockout is on but the default route stayed while connected" >&2
    exit 1
fi
pkill -KILL -f "^$client\$"
wait "$client_pid" 2>/dev/null || true
killed_at="$(date +%s%N)"
if ((${#as_client[@]})); then
    for _ in $(seq 1 150); do
        machine_back && break
        sleep 0.1
    done
    took_ms=$((($(date +%s%N) - killed_at) / 1000000))
    expect_machine_back "killed with SIGKILL while connected with the lockout on, the helper hung up and put the default route and DNS back within $took_ms ms" \
        "15 s after SIGKILL the helper had not put the lab machine back"
else
    if [[ "$(client_machine)" == "$client_machine_start" ]]; then
        echo "run: the crash left nothing to restore (the link should still be up)" >&2
        exit 1
    fi
    "$lab" exec client -- env "${client_env[@]}" "$client" --restore | sed 's/^/run: /'
    expect_machine_back "killed with SIGKILL while connected, qorvane --restore put the lab machine back" \
        "after SIGKILL and qorvane --restore the lab machine is still changed"
fi

# The main window in the other two languages: the client again, signed in
# with English and then traditional Chinese remembered as the language.
for lang in 1:english 2:traditional; do
    pkill -TERM -f "^$client\$" 2>/dev/null || true
    wait "$client_pid" 2>/dev/null || true
    mkdir -p "$run/config"
    printf '[Software]\nzovorizi\\savelang=%s\n' "${lang%%:*}" >"$run/config/zovorizi.ini"
    ((${#as_client[@]})) && chown "$player:$player" "$run/config/zovorizi.ini"
    restart_and_sign_in
    settled_shot "$shots/main-${lang#*:}.png"
done
echo "run: screenshots in $shots (signin, main, batchtest, connected, connected-later," \
    "disconnected, connected-mode2, connected-lockout, register, changepassword, advanced," \
    "traymenu, main-english, main-traditional)"
