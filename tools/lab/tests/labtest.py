"""Shared helpers of the lab's tests: run the lab command under a test prefix
of its own (so a demo lab can stay up meanwhile), decide whether this machine
can make namespaces at all, and fingerprint what the lab must never touch."""
import hashlib
import os
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
LABDIR = os.path.dirname(HERE)
LAB = os.path.join(LABDIR, "lab")
SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests


def environment(prefix):
    return dict(os.environ, QVLAB_PREFIX=prefix, QVLAB_RUN="/tmp/%s-test" % prefix)


def lab(prefix, *args, check=True, timeout=120):
    r = subprocess.run([LAB, *args], env=environment(prefix), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=timeout)
    if check and r.returncode != 0:
        raise AssertionError("lab %s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr))
    return r


def in_node(prefix, node, argv, **kw):
    """A process inside a lab node (network and mount namespaces)."""
    return subprocess.Popen([LAB, "exec", node, "--", *argv], env=environment(prefix), **kw)


def run_in(prefix, node, argv, timeout=60, check=True):
    r = subprocess.run([LAB, "exec", node, "--", *argv], env=environment(prefix), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, timeout=timeout)
    if check and r.returncode != 0:
        raise AssertionError("%s in %s failed (%d):\n%s%s" % (argv, node, r.returncode, r.stdout, r.stderr))
    return r


def why_not_runnable():
    """None when namespaces can be made here, else the reason."""
    if os.geteuid() != 0:
        return "needs root to make network and mount namespaces"
    r = subprocess.run(["unshare", "--net", "--mount", "true"], stderr=subprocess.PIPE, text=True)
    if r.returncode != 0:
        return "cannot make namespaces here: " + r.stderr.strip()
    if not os.path.exists("/dev/net/tun"):
        return "no /dev/net/tun"
    return None


def host_fingerprint():
    """The machine's own routes, resolver and /etc/ppp, byte for byte."""
    parts = []
    for argv in (["ip", "-4", "route", "show", "table", "all"], ["ip", "-6", "route", "show", "table", "all"],
                 ["ip", "rule"], ["ip", "-br", "link"]):
        parts.append(subprocess.run(argv, stdout=subprocess.PIPE, text=True).stdout)
    for path in ("/etc/resolv.conf",):
        with open(path, "rb") as f:
            parts.append(hashlib.sha256(f.read()).hexdigest())
    for base, dirs, files in sorted(os.walk("/etc/ppp")):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(base, name)
            st = os.lstat(path)
            with open(path, "rb") as f:
                parts.append("%s %o %s" % (path, st.st_mode, hashlib.sha256(f.read()).hexdigest()))
    return "\n".join(parts)


def wait_for(what, test, seconds):
    """Bounded polling for a condition another process brings about."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("%s: not within %d s" % (what, seconds))


def main():
    reason = why_not_runnable()
    if reason:
        print("SKIPPED: " + reason, flush=True)
        sys.exit(SKIP)
    unittest.main(module="__main__", verbosity=2)
