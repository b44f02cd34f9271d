#!/usr/bin/env bash
# Runs the package's maintainer scripts as dpkg would, through an install,
# an upgrade, a removal and a purge, and checks what each leaves behind:
# the group, the unit's enablement and mask, the service calls, the state
# directory. Everything they write lands in overlays over /etc, /var/lib and
# the unit directory and in an empty /run, inside a private mount namespace:
# the machine's own files are never touched; the ping range they set is that
# of a private network namespace. systemctl and deb-systemd-invoke
# are stand-ins that only record their calls, so nothing is started.
# Usage: maintainer-scripts.sh PACKAGE.deb (needs root, unshare, overlayfs).
set -euo pipefail
deb="$(realpath "$1")"
unit=qorvane-helper.service

if [[ ${QV_SCRIPTS_INSIDE:-} != 1 ]]; then
    exec env QV_SCRIPTS_INSIDE=1 unshare --mount --net --propagation private -- "$0" "$deb"
fi

work="$(mktemp -d /tmp/qv-scripts.XXXXXX)"
trap 'rm -rf "$work"' EXIT
dpkg-deb -e "$deb" "$work/control"
dpkg-deb -x "$deb" "$work/tree"
overlay() { # dir
    local key
    key="$(echo "$1" | tr / _)"
    mkdir -p "$work/upper$key" "$work/work$key"
    mount -t overlay overlay -o "lowerdir=$1,upperdir=$work/upper$key,workdir=$work/work$key" "$1"
}
overlay /etc
overlay /var/lib
mkdir -p /usr/lib/systemd/system
overlay /usr/lib/systemd/system
cp "$work/tree/usr/lib/systemd/system/$unit" /usr/lib/systemd/system/
mount -t tmpfs tmpfs /run

# The stand-ins record every call; systemctl still edits unit links (which
# deb-systemd-helper asks it for on a first install), but reloads, starts and
# stops nothing.
mkdir -p "$work/bin"
real_systemctl="$(command -v systemctl)"
cat >"$work/bin/systemctl" <<EOF_TOOL
#!/bin/sh
echo "systemctl \$*" >>"$work/calls"
case " \$* " in
*" daemon-reload "* | *" start "* | *" stop "* | *" restart "* | *" reload "*) exit 0 ;;
esac
exec "$real_systemctl" "\$@"
EOF_TOOL
printf '#!/bin/sh\necho "deb-systemd-invoke $*" >>"%s/calls"\n' "$work" >"$work/bin/deb-systemd-invoke"
chmod 755 "$work/bin/systemctl" "$work/bin/deb-systemd-invoke"
export PATH="$work/bin:$PATH"

passed=0
failed=0
check() { # case name, then a test command
    local name="$1"
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "maintainer scripts: FAILED $name" >&2
    fi
}
run() { # script, arguments...; records the exit status
    local script="$1"
    shift
    : >"$work/calls"
    # As dpkg calls them: deb-systemd-helper refuses to run otherwise.
    DPKG_MAINTSCRIPT_PACKAGE=qorvane DPKG_MAINTSCRIPT_NAME="$script" \
        sh -e "$work/control/$script" "$@" >"$work/out" 2>&1
}
called() { grep -qxF "$1" "$work/calls"; }
not() { ! "$@"; }
enabled() { [[ -L /etc/systemd/system/multi-user.target.wants/$unit ]]; }
masked() { [[ $(readlink "/etc/systemd/system/$unit" 2>/dev/null) == /dev/null ]]; }

# No systemd running: enabled for the next boot, nothing started.
range_file=/proc/sys/net/ipv4/ping_group_range
ping_conf=/etc/sysctl.d/60-qorvane-ping.conf
range() { tr -s ' \t' '  ' <"$range_file"; }
check fresh-namespace-has-no-ping-sockets test "$(range)" = "1 0"
check install-without-systemd run postinst configure
check group-created getent group qorvane >/dev/null
gid="$(getent group qorvane | cut -d: -f3)"
check ping-sockets-opened-to-the-group test "$(range)" = "$gid $gid"
check ping-range-kept-for-boot grep -qx "net.ipv4.ping_group_range = $gid $gid" "$ping_conf"
check enabled-without-systemd enabled
check nothing-started-without-systemd not called "deb-systemd-invoke start $unit"

# systemd running: started on install, restarted on upgrade.
mkdir -p /run/systemd/system
check install-again run postinst configure
check one-group test "$(grep -c '^qorvane:' /etc/group)" = 1
check daemon-reloaded called "systemctl --system daemon-reload"
check started called "deb-systemd-invoke start $unit"
check upgrade run postinst configure 7.2
check restarted-on-upgrade called "deb-systemd-invoke restart $unit"
check prerm-upgrade run prerm upgrade 7.4
check kept-running-on-upgrade not called "deb-systemd-invoke stop $unit"

# Removal stops and masks it; purge forgets it and its records, keeps the group.
mkdir -p /var/lib/qorvane && echo '{}' >/var/lib/qorvane/routes.json
check prerm-remove run prerm remove
check stopped-on-remove called "deb-systemd-invoke stop $unit"
rm /usr/lib/systemd/system/$unit
check postrm-remove run postrm remove
check masked-on-remove masked
check ping-sockets-closed-on-remove test "$(range)" = "1 0"
check ping-conf-gone-on-remove test ! -e "$ping_conf"
check records-kept-on-remove test -f /var/lib/qorvane/routes.json
check postrm-purge run postrm purge
check unmasked-on-purge not masked
check not-enabled-after-purge not enabled
check records-gone-on-purge test ! -e /var/lib/qorvane
check group-kept-on-purge getent group qorvane >/dev/null

# A range the administrator set is left alone.
echo "0 2147483647" >"$range_file"
check install-over-an-open-range run postinst configure
check open-range-kept test "$(range)" = "0 2147483647"
check no-ping-conf-over-an-open-range test ! -e "$ping_conf"

echo "maintainer scripts: $passed passed, $failed failed"
((failed == 0))
