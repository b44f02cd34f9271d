#!/usr/bin/env bash
# Builds the Debian package into out/package/ and checks it without
# installing it: lintian (any error fails), the file list (every system and
# desktop file the client and its helper need), the systemd unit
# (systemd-analyze verify, and its exposure score), the desktop entry and the
# AppStream data as shipped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
out="$root/out/package"
lock=/tmp/qv-build.lock

# A missing checker must fail the run, not pass it unchecked
# (scripts/install-deps.sh installs them all).
for tool in cpack dpkg-deb dpkg-shlibdeps lintian desktop-file-validate appstreamcli \
    systemd-analyze xmllint dbus-daemon dbus-send setpriv unshare python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "package: $tool is missing" >&2
        exit 1
    fi
done

if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
flock "$lock" cmake --build "$build" -j "${QV_JOBS:-2}"

mkdir -p "$out"
rm -rf "$out"/*.deb "$out/_CPack_Packages"
# Under the build lock, so no build replaces a binary while it is packed.
(cd "$build" && flock "$lock" cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1) || {
    cat "$out/cpack.log" >&2
    echo "package: cpack failed" >&2
    exit 1
}
rm -rf "$out/_CPack_Packages"
debs=("$out"/qorvane_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
    echo "package: expected one qorvane_*.deb in $out" >&2
    exit 1
fi
deb="${debs[0]}"
echo "package: $deb ($(du -h "$deb" | cut -f1))"

status=0

# Every file the system or the desktop looks for; the helper only once it
# is built.
expected=(
    ./usr/bin/qorvane
    ./usr/lib/systemd/system/qorvane-helper.service
    ./usr/share/dbus-1/system.d/org.qorvane.Helper1.conf
    ./usr/share/dbus-1/system-services/org.qorvane.Helper1.service
    ./usr/share/polkit-1/actions/org.qorvane.helper.policy
    ./usr/share/applications/org.qorvane.Client.desktop
    ./usr/share/metainfo/org.qorvane.Client.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/org.qorvane.Client.svg
    ./usr/share/man/man1/qorvane.1.gz
    ./usr/share/doc/qorvane/copyright
    ./usr/share/doc/qorvane/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/org.qorvane.Client.png")
done
if [[ $(cat "$build/packaging/has-helper" 2>/dev/null) == yes ]]; then
    expected+=(./usr/libexec/qorvane/qorvane-helper)
else
    echo "package: no qorvane-helper target in this build; the package has no helper binary yet"
fi
listing="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for path in "${expected[@]}"; do
    if ! grep -qxF "$path" <<<"$listing"; then
        echo "package: MISSING $path" >&2
        status=1
    fi
done

# The files as shipped, in a scratch tree that is never installed anywhere.
tree="$(mktemp -d /tmp/qv-package.XXXXXX)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"

desktop-file-validate "$tree/usr/share/applications/org.qorvane.Client.desktop" | grep -v ': hint: ' || true
if desktop-file-validate "$tree/usr/share/applications/org.qorvane.Client.desktop" | grep -q ': error: '; then
    echo "package: the desktop entry is invalid" >&2
    status=1
fi
appstreamcli validate --no-net --no-color "$tree/usr/share/metainfo/org.qorvane.Client.metainfo.xml" || {
    echo "package: the AppStream data is invalid" >&2
    status=1
}

# The bus policy as shipped, tried with real calls on a private bus; the
# maintainer scripts run through an install, upgrade, removal and purge in
# overlays; the polkit action against polkit's own DTD.
if ! bash "$root/packaging/tests/bus-policy.sh" "$tree/usr/share/dbus-1/system.d/org.qorvane.Helper1.conf"; then
    echo "package: the bus policy lets the wrong callers in or keeps the right ones out" >&2
    status=1
fi
if ! bash "$root/packaging/tests/maintainer-scripts.sh" "$deb"; then
    echo "package: the maintainer scripts do not install, upgrade, remove or purge as they should" >&2
    status=1
fi
if ! xmllint --noout --dtdvalid /usr/share/polkit-1/policyconfig-1.dtd \
    "$tree/usr/share/polkit-1/actions/org.qorvane.helper.policy"; then
    echo "package: the polkit action is invalid" >&2
    status=1
fi

# systemd-analyze looks for the units the helper's unit depends on in the
# same root: lend it the machine's. A package without the helper gets a
# stand-in so the unit's own check still runs.
mkdir -p "$tree/etc/systemd/system"
cp -a /lib/systemd/system/. "$tree/usr/lib/systemd/system/" 2>/dev/null || true
cp "$tree/usr/lib/systemd/system/qorvane-helper.service" "$tree/etc/systemd/system/" 2>/dev/null || true
if [[ ! -x $tree/usr/libexec/qorvane/qorvane-helper ]]; then
    mkdir -p "$tree/usr/libexec/qorvane"
    printf '#!/bin/sh\n' >"$tree/usr/libexec/qorvane/qorvane-helper"
    chmod 755 "$tree/usr/libexec/qorvane/qorvane-helper"
fi
if ! systemd-analyze verify --man=no --root="$tree" qorvane-helper.service; then
    echo "package: systemd-analyze verify failed on qorvane-helper.service" >&2
    status=1
fi
systemd-analyze security --offline=yes --root="$tree" qorvane-helper.service 2>/dev/null |
    grep 'Overall exposure' || true

# lintian fails the package on any error; warnings and notes are shown.
lintian_out="$out/lintian.txt"
lintian --info --display-level '>=info' --tag-display-limit 0 "$deb" >"$lintian_out" 2>&1 || true
grep -v -e '^N:' -e '^running with root privileges' "$lintian_out" || true
if grep -q '^E: ' "$lintian_out"; then
    echo "package: lintian reports errors" >&2
    status=1
fi

if ((status == 0)); then
    echo "package: ok"
fi
exit "$status"
