#!/usr/bin/env bash
# Tries the helper's bus policy with real calls on a private system bus:
# Debian's own system bus configuration with only the policy file given
# (default: the one in packaging/dbus) added. A stand-in owner answers for the
# helper. Only root may own the name; every local user may call the helper's
# own interface (the helper checks each caller itself), no other. The callers
# are root, a member of the group qorvane and a stranger (both the
# unprivileged user nobody). The group exists only in a private mount
# namespace, over a copy of /etc/group: the machine's is not touched.
# Needs root, dbus-daemon, dbus-send, setpriv, unshare and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
policy="$(realpath "${1:-$here/../dbus/org.qorvane.Helper1.conf}")"
name=org.qorvane.Helper1

if [[ ${QV_BUS_POLICY_INSIDE:-} != 1 ]]; then
    exec env QV_BUS_POLICY_INSIDE=1 unshare --mount --propagation private -- "$0" "$policy"
fi

work="$(mktemp -d /tmp/qv-bus-policy.XXXXXX)"
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A group id no group of the machine has.
gid=64990
while getent group "$gid" >/dev/null; do gid=$((gid + 1)); done
cp /etc/group "$work/group"
echo "qorvane:x:$gid:nobody" >>"$work/group"
mount --bind "$work/group" /etc/group

# The machine's system bus configuration, listening in the scratch folder,
# without the other services' policies, running in the foreground as root.
python3 - "$policy" "$work" <<'PY'
import re, sys
policy, work = sys.argv[1], sys.argv[2]
conf = open("/usr/share/dbus-1/system.conf").read()
for pattern in (r"<user>.*?</user>", r"<fork/>", r"<standard_system_servicedirs/>",
                r"<servicehelper>.*?</servicehelper>", r"<pidfile>.*?</pidfile>", r"<syslog/>",
                r"<include[^>]*>.*?</include>", r"<includedir>.*?</includedir>"):
    conf = re.sub(pattern, "", conf)
conf = re.sub(r"<listen>.*?</listen>", "<listen>unix:path=%s/bus</listen>" % work, conf)
conf = conf.replace("</busconfig>", "<include>%s</include>\n</busconfig>" % policy)
open(work + "/system.conf", "w").write(conf)
PY
dbus-daemon --config-file="$work/system.conf" --nofork --print-address=3 3>"$work/address" 2>"$work/daemon.log" &
pids+=($!)
for _ in $(seq 100); do
    [[ -s $work/address ]] && break
    kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/daemon.log" >&2; exit 1; }
    sleep 0.05
done
address="unix:path=$work/bus"
# (A sandbox that may not raise the fd limit is no fault of the policy.)
if grep -v 'fd limit' "$work/daemon.log" | grep -qi 'unknown\|invalid\|parse\|error'; then
    echo "bus policy: the bus complained about the configuration:" >&2
    cat "$work/daemon.log" >&2
    exit 1
fi

as() {
    case "$1" in
    root) shift; "$@" ;;
    member) shift; setpriv --reuid=nobody --regid=nogroup --groups="$gid" -- "$@" ;;
    stranger) shift; setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@" ;;
    esac
}

own() { # who -> the owner's first line
    as "$1" timeout 10 python3 "$here/bus_owner.py" "$address" "$name" 2>&1 | head -n 1
}

call() { # who interface.member -> ok, or the error's name
    local out
    if out="$(as "$1" dbus-send --bus="$address" --print-reply --reply-timeout=5000 \
        --dest="$name" /org/qorvane/Helper1 "$2" 2>&1)"; then
        echo ok
    else
        grep -o 'org\.freedesktop\.DBus\.Error\.[A-Za-z]*' <<<"$out" | head -n 1
    fi
}

passed=0
failed=0
check() { # case name, got, want
    if [[ $2 == "$3" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "bus policy: FAILED $1: got '$2', want '$3'" >&2
    fi
}

denied=org.freedesktop.DBus.Error.AccessDenied
# Before anyone owns the name, so an owner the policy wrongly lets in would
# get it and say so.
check member-cannot-own "$(own member)" "owner: refused $denied"
check stranger-cannot-own "$(own stranger)" "owner: refused $denied"

python3 "$here/bus_owner.py" "$address" "$name" >"$work/owner.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q '^owner: ' "$work/owner.out" && break
    sleep 0.05
done
check root-owns "$(head -n 1 "$work/owner.out")" "owner: ready"

while read -r case who method want; do
    check "$case" "$(call "$who" "$method")" "$want"
done <<EOF_CASES
root-calls               root     org.qorvane.Helper1.Dial                       ok
member-calls             member   org.qorvane.Helper1.Dial                       ok
member-introspects       member   org.freedesktop.DBus.Introspectable.Introspect ok
member-reads-properties  member   org.freedesktop.DBus.Properties.GetAll         ok
member-other-interface   member   org.example.Other.Dial                         $denied
stranger-calls           stranger org.qorvane.Helper1.Dial                       ok
stranger-pings           stranger org.freedesktop.DBus.Peer.Ping                 ok
stranger-other-interface stranger org.example.Other.Dial                         $denied
EOF_CASES

echo "bus policy: $passed passed, $failed failed"
((failed == 0))
