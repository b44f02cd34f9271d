#!/usr/bin/env python3
"""`lab up` then `lab down` leaves nothing behind; `up` over a half-built lab
cleans it first."""
import os
import subprocess
import unittest

import labtest

PREFIX = "qvlu"


def namespace_inodes():
    """The network namespaces of the lab that is up, by inode."""
    return {os.stat("/run/netns/" + n).st_ino for n in os.listdir("/run/netns") if n.startswith(PREFIX + "-")}


def processes_in(inodes):
    """Processes still inside any of these network namespaces (a leftover
    anchor would also keep its node's private mounts alive)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.stat("/proc/%s/ns/net" % pid).st_ino in inodes:
                with open("/proc/%s/stat" % pid) as f:
                    if f.read().split(") ")[-1][0] != "Z":
                        found.append(pid)
        except OSError:
            continue
    return found


def traces():
    """Everything of a lab with this prefix the machine could still hold."""
    namespaces = [l.split()[0] for l in subprocess.run(["ip", "netns", "list"], stdout=subprocess.PIPE,
                                                          text=True).stdout.splitlines() if l.strip()]
    links = subprocess.run(["ip", "-o", "link"], stdout=subprocess.PIPE, text=True).stdout
    with open("/proc/self/mountinfo") as f:
        mounts = [l for l in f if PREFIX in l]
    procs = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if "/tmp/%s-test" % PREFIX in cmd or ("%s-" % PREFIX) in cmd:
            procs.append(cmd)
    return {
        "namespaces": [n for n in namespaces if n.startswith(PREFIX + "-")],
        "links": [l for l in links.splitlines() if PREFIX + "-" in l],
        "mounts": mounts,
        "processes": procs,
        "rundir": os.path.exists("/tmp/%s-test" % PREFIX),
    }


NOTHING = {"namespaces": [], "links": [], "mounts": [], "processes": [], "rundir": False}


class UpDown(unittest.TestCase):
    def test_up_then_down_leaves_nothing(self):
        before = labtest.host_fingerprint()
        labtest.lab(PREFIX, "down")
        self.assertEqual(traces(), NOTHING)
        labtest.lab(PREFIX, "up")
        during = traces()
        self.assertGreaterEqual(len(during["namespaces"]), 10)
        self.assertEqual(during["links"], [], "no lab interface may sit in the machine's own namespace")
        inodes = namespace_inodes()
        self.assertGreaterEqual(len(processes_in(inodes)), 20)
        labtest.lab(PREFIX, "down")
        self.assertEqual(traces(), NOTHING)
        self.assertEqual(processes_in(inodes), [])
        self.assertEqual(labtest.host_fingerprint(), before)

    def test_up_over_a_half_built_lab_cleans_first(self):
        labtest.lab(PREFIX, "up")
        # Half-built: the gateway and its emulator gone, a stray namespace left.
        subprocess.run(["ip", "netns", "del", PREFIX + "-gateway"], check=True)
        subprocess.run(["ip", "netns", "add", PREFIX + "-stray"], check=True)
        labtest.lab(PREFIX, "up")
        names = traces()["namespaces"]
        self.assertIn(PREFIX + "-gateway", names)
        self.assertNotIn(PREFIX + "-stray", names)
        labtest.run_in(PREFIX, "client", ["fping", "-q", "-c1", "-t1000", "10.201.1.11"])
        labtest.lab(PREFIX, "down")
        self.assertEqual(traces(), NOTHING)


if __name__ == "__main__":
    labtest.main()
