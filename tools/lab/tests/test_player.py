#!/usr/bin/env python3
"""The client node's player: an ordinary user in the group qorvane, the
node's own system bus, the helper as root on it, ping sockets; and the
machine's users, groups and routes untouched by any of it."""
import hashlib
import socket
import struct
import subprocess
import threading
import unittest

import labtest

PREFIX = "qvlp"
HELPER = ("--dest=org.qorvane.Helper1", "/org/qorvane/Helper1")
# A line server: the client reaches the lines directly, the game host only
# through a tunnel.
LINE = "10.201.1.11"
GATEWAY = "192.168.77.1"
STRANGER = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"]


def machine_users():
    out = []
    for path in ("/etc/passwd", "/etc/group", "/etc/shadow", "/etc/gshadow"):
        with open(path, "rb") as f:
            out.append("%s %s" % (path, hashlib.sha256(f.read()).hexdigest()))
    return out


def as_player(argv, check=False):
    return labtest.lab(PREFIX, "exec", "--user", "client", "--", *argv, check=check, timeout=60)


def as_root(argv, check=False):
    return labtest.run_in(PREFIX, "client", argv, check=check)


def as_stranger(argv):
    return as_root(STRANGER + argv)


def address(text):
    """The helper's encoding of an address: the first octet in the lowest byte."""
    return struct.unpack("<I", socket.inet_aton(text))[0]


def add_route(destination, mask, next_hop):
    # destination, mask, nextHop, ifIndex, type (4 remote), protocol (3
    # static), metric1, table, kernel protocol, preferred source
    words = [address(destination), address(mask), address(next_hop), 0, 4, 3, 5, 0, 0, 0]
    return ["dbus-send", "--system", "--print-reply", "--reply-timeout=10000", *HELPER,
            "org.qorvane.Helper1.AddRoute", *("uint32:%d" % w for w in words)]


def ping_helper():
    return ["dbus-send", "--system", "--print-reply", "--reply-timeout=10000", *HELPER,
            "org.freedesktop.DBus.Peer.Ping"]


class RouteMonitor:
    """`ip monitor route` in the client node, its lines collected as they come."""

    def __init__(self):
        self.proc = labtest.in_node(PREFIX, "client", ["ip", "-4", "monitor", "route"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        # It listens once its route netlink socket is bound to the groups.
        labtest.wait_for("ip monitor's netlink socket", self._bound, 20)

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))

    def _bound(self):
        try:
            with open("/proc/%d/net/netlink" % self.proc.pid) as f:
                rows = [l.split() for l in f.readlines()[1:]]
        except OSError:
            return False
        # sk Eth Pid Groups ...: NETLINK_ROUTE is 0; its port id is its pid.
        return any(r[1] == "0" and r[2] == str(self.proc.pid) and int(r[3], 16) != 0 for r in rows)

    def wait_for(self, text):
        try:
            return labtest.wait_for("route monitor line with %r" % text,
                                    lambda: [l for l in self.lines if text in l], 20)
        except AssertionError as e:
            raise AssertionError("%s; it saw: %s" % (e, self.lines)) from None

    def close(self):
        self.proc.terminate()
        self.proc.wait()
        self.reader.join(5)
        self.proc.stdout.close()


class Player(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.machine = labtest.host_fingerprint()
        cls.users = machine_users()
        labtest.lab(PREFIX, "down")
        labtest.lab(PREFIX, "up")
        status = labtest.lab(PREFIX, "helper", "status", check=False)
        cls.helper = status.returncode == 0
        cls.no_helper = status.stdout.strip()

    @classmethod
    def tearDownClass(cls):
        labtest.lab(PREFIX, "down")
        if machine_users() != cls.users:
            raise AssertionError("the machine's /etc/passwd, group, shadow or gshadow changed")
        if labtest.host_fingerprint() != cls.machine:
            raise AssertionError("the machine's routes, resolver or /etc/ppp changed")

    def need_helper(self):
        if not self.helper:
            self.skipTest("no helper in the lab: " + self.no_helper)

    def test_player_is_an_ordinary_user_in_the_group(self):
        r = as_player(["sh", "-c", 'id -u; id -nG; stat -c "%u %a" "$HOME" "$XDG_RUNTIME_DIR"; '
                                   'grep ^CapEff /proc/self/status'], check=True)
        uid, groups, home, runtime, caps = r.stdout.splitlines()
        self.assertEqual(uid, "4242")
        self.assertIn("qorvane", groups.split())
        self.assertEqual(home, "4242 700")
        self.assertEqual(runtime, "4242 700")
        self.assertEqual(caps.split()[1], "0" * 16)

    def test_caller_environment_is_kept_and_machine_buses_are_not(self):
        env = dict(labtest.environment(PREFIX), QORVANE_CONFIG="/tmp/x.conf", DISPLAY=":7",
                   DBUS_SYSTEM_BUS_ADDRESS="unix:path=/tmp/machine-bus")
        r = subprocess.run([labtest.LAB, "exec", "--user", "client", "--", "sh", "-c",
                            'echo "$QORVANE_CONFIG|$DISPLAY|${DBUS_SYSTEM_BUS_ADDRESS-unset}"'],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertEqual(r.stdout.strip(), "/tmp/x.conf|:7|unset")

    def test_player_pings_a_line_through_an_echo_socket(self):
        # Without new privileges ping's file capability does not apply, so
        # only an ICMP echo socket can send this.
        r = as_player(["setpriv", "--no-new-privs", "--", "ping", "-c1", "-W5", LINE])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_helper_answers_on_the_node_system_bus(self):
        self.need_helper()
        for name, call in (("player", as_player), ("root", as_root)):
            with self.subTest(name):
                r = call(ping_helper())
                self.assertEqual(r.returncode, 0, r.stderr)

    def test_route_change_through_the_helper(self):
        self.need_helper()
        monitor = RouteMonitor()
        try:
            # Refused by the bus or by the helper, whichever the policy makes it.
            refused = as_stranger(add_route("10.98.0.0", "255.255.0.0", GATEWAY))
            self.assertNotEqual(refused.returncode, 0)
            self.assertRegex(refused.stderr, r"\bError org\.(freedesktop\.DBus|qorvane\.Helper1)\.Error\.AccessDenied\b")
            done = as_player(add_route("10.99.0.0", "255.255.0.0", GATEWAY))
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout.splitlines()[-1].split(), ["int32", "0"])
            # The route was in the node's table, and went with the caller
            # when dbus-send left the bus.
            added = monitor.wait_for("10.99.0.0/16 via %s" % GATEWAY)[0]
            self.assertFalse(added.startswith("Deleted"), added)
            monitor.wait_for("Deleted 10.99.0.0/16")
            self.assertEqual([l for l in monitor.lines if "10.98.0.0" in l], [])
        finally:
            monitor.close()

    def test_helper_restart_serves_again(self):
        self.need_helper()
        before = labtest.lab(PREFIX, "helper", "status").stdout
        labtest.lab(PREFIX, "helper", "restart")
        after = labtest.lab(PREFIX, "helper", "status").stdout
        self.assertNotEqual(before, after)
        r = as_player(ping_helper())
        self.assertEqual(r.returncode, 0, r.stderr)


if __name__ == "__main__":
    labtest.main()
