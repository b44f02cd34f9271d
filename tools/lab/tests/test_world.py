#!/usr/bin/env python3
"""One lab shared by every case: the paths' delays and loss, the dead and the
stopped line, the catalogue and the issued credentials the management server
hands out, LCP through the real pptp/pptpd and xl2tpd, and whole dials with
`pppd` (the lab's peer) over PPTP and L2TP to the game host.

Measurements (not asserted) are printed as `MEASURE name: value` lines."""
import base64
import hashlib
import json
import os
import signal
import statistics
import subprocess
import sys
import time
import unittest
import urllib.parse

import labtest

PREFIX = "qvlw"
RUN = "/tmp/%s-test" % PREFIX
CONFIG = json.load(open(os.path.join(labtest.LABDIR, "lab.json"), encoding="utf-8"))
LINES = [l for a in CONFIG["areas"] for l in a["lines"]]
LIVE = [l for l in LINES if l.get("state", "up") == "up"]
DEAD = next(l for l in LINES if l.get("state") == "dead")
STOPPED = next(l for l in LINES if l.get("state") == "stopped")
GAME = CONFIG["backbone"]["game"]
MGMT = CONFIG["mgmt"]["client"]["discoveryprimary"]
PEER = os.environ.get("QVLAB_PEER", os.path.join(labtest.LABDIR, "peer", "ppppeer"))
FINGERPRINT = None


def setUpModule():
    global FINGERPRINT
    FINGERPRINT = labtest.host_fingerprint()
    started = time.monotonic()
    labtest.lab(PREFIX, "up")
    print("MEASURE lab up: %.1f s" % (time.monotonic() - started), file=sys.stderr)


def tearDownModule():
    labtest.lab(PREFIX, "down")
    if labtest.host_fingerprint() != FINGERPRINT:
        raise AssertionError("the machine's routes, /etc/resolv.conf or /etc/ppp changed")


def client(argv, **kw):
    return labtest.run_in(PREFIX, "client", argv, **kw)


def fping(addresses, count=5, period=200):
    """Round-trip times per address as fping -C reports them (None = lost)."""
    r = client(["fping", "-C", str(count), "-q", "-p", str(period), "-t", "2000", *addresses], check=False)
    times = {}
    for line in r.stderr.splitlines():
        addr, _, samples = line.partition(":")
        times[addr.strip()] = [None if s == "-" else float(s) for s in samples.split()]
    return times


def tcp_connect_ms(addr, port, timeout=3.0):
    """Time of a TCP handshake from the client; 'refused' or 'silent'."""
    code = ("import socket,time,sys\ns=socket.socket();s.settimeout(%r);t=time.monotonic()\n"
            "try:\n s.connect((%r,%d));print((time.monotonic()-t)*1000)\n"
            "except ConnectionRefusedError: print('refused')\n"
            "except (socket.timeout, OSError): print('silent')\n" % (timeout, addr, port))
    out = client([sys.executable, "-c", code]).stdout.strip()
    return out if out in ("refused", "silent") else float(out)


# ---------------------------------------------------------------- paths

class Paths(unittest.TestCase):
    def path_cost(self):
        """The emulator's own round-trip cost: a line set to 0 ms."""
        line = LIVE[0]
        labtest.lab(PREFIX, "set-delay", line["addr"], "0")
        try:
            samples = [t for t in fping([line["addr"]], count=20, period=50)[line["addr"]] if t is not None]
        finally:
            labtest.lab(PREFIX, "set-delay", line["addr"], str(line["delay"]))
        self.assertGreaterEqual(len(samples), 18)
        cost = statistics.median(samples)
        print("MEASURE path emulator cost at 0 ms: median %.3f ms, min %.3f ms" % (cost, min(samples)),
              file=sys.stderr)
        return cost

    def test_fping_reads_each_lines_configured_delay(self):
        cost = self.path_cost()
        targets = [l for l in LINES if l.get("state") != "dead"]
        times = fping([l["addr"] for l in targets])
        for line in targets:
            with self.subTest(line=line["key"], delay=line["delay"]):
                samples = [t for t in times[line["addr"]] if t is not None]
                self.assertTrue(samples, "no answer")
                # The fastest sample is the path; the rest is this machine's load.
                self.assertGreaterEqual(min(samples), line["delay"])
                self.assertLessEqual(min(samples), line["delay"] + 1 + cost)

    def test_delay_and_loss_change_at_run_time_for_icmp_and_tcp(self):
        line = next(l for l in LIVE if l["key"] == "nj1")
        addr = line["addr"]
        try:
            labtest.lab(PREFIX, "set-delay", addr, "250")
            self.assertGreaterEqual(min(t for t in fping([addr], 3)[addr] if t), 250)
            self.assertGreaterEqual(tcp_connect_ms(addr, 1723), 250)
            labtest.lab(PREFIX, "set-delay", addr, "0")
            labtest.lab(PREFIX, "set-loss", addr, "50")
            # Each way loses half: about a quarter of 60 echoes come back; the
            # bounds fail by chance less than once in a million runs.
            answered = sum(1 for t in fping([addr], 60, period=20)[addr] if t is not None)
            self.assertTrue(2 <= answered <= 35, answered)
            labtest.lab(PREFIX, "set-delay", addr, "250")
            labtest.lab(PREFIX, "set-loss", addr, "100")
            self.assertEqual(fping([addr], 3)[addr], [None, None, None])
            self.assertEqual(tcp_connect_ms(addr, 1723, timeout=1.0), "silent")
        finally:
            labtest.lab(PREFIX, "set-loss", addr, "0")
            labtest.lab(PREFIX, "set-delay", addr, str(line["delay"]))
        self.assertLess(min(t for t in fping([addr], 3)[addr] if t), 250)

    def test_set_commands_refuse_bad_values(self):
        for name, args in (("not an address", ["set-delay", "10.201.1.999", "5"]),
                           ("text delay", ["set-delay", LIVE[0]["addr"], "fast"]),
                           ("negative loss", ["set-loss", LIVE[0]["addr"], "-1"]),
                           ("loss over 100", ["set-loss", LIVE[0]["addr"], "101"])):
            with self.subTest(name):
                self.assertEqual(labtest.lab(PREFIX, *args, check=False).returncode, 1)

    def test_dead_line_answers_nothing(self):
        self.assertEqual(fping([DEAD["addr"]], 3)[DEAD["addr"]], [None, None, None])
        self.assertEqual(tcp_connect_ms(DEAD["addr"], 1723, timeout=1.0), "silent")

    def test_stopped_line_answers_ping_but_runs_no_tunnel_server(self):
        self.assertTrue(all(fping([STOPPED["addr"]], 3)[STOPPED["addr"]]))
        self.assertEqual(tcp_connect_ms(STOPPED["addr"], 1723), "refused")

    def test_game_is_out_of_reach_without_a_tunnel(self):
        r = client(["curl", "-s", "-m", "3", "http://%s/" % GAME], check=False)
        self.assertNotEqual(r.returncode, 0)

    def test_client_sees_its_own_resolver_and_ppp_folder(self):
        self.assertIn("the lab client's resolver", client(["cat", "/etc/resolv.conf"]).stdout)
        self.assertEqual(client(["readlink", "-f", "/usr/sbin/pppd"]).stdout.strip(), "/usr/sbin/pppd")
        # Writing inside stays inside.
        client(["sh", "-c", "echo nameserver 192.0.2.53 >> /etc/resolv.conf; touch /etc/ppp/peers/probe"])
        self.assertTrue(os.path.exists(os.path.join(RUN, "client", "ppp", "peers", "probe")))
        os.unlink(os.path.join(RUN, "client", "ppp", "peers", "probe"))


# ---------------------------------------------------------------- the management server

def md5hex(text):
    return hashlib.md5(text.encode()).hexdigest()


def unswap(text, width):
    """One decoding pass as agreed: exchange the first two blocks, then Base64."""
    swapped = text[width:2 * width] + text[:width] + text[2 * width:]
    return base64.b64decode(swapped).decode("latin-1")


def decode_line(text):
    for width in (3, 5, 4):
        text = unswap(text, width)
    return text


def http(method, url, form=None):
    argv = ["curl", "-s", "-m", "5", "-X", method, url]
    if form:
        argv += ["--data-raw", urllib.parse.urlencode(form)]
    return client(argv).stdout


class Management(unittest.TestCase):
    user, password = "demo", "demo123"

    def test_catalogue_names_the_lab_lines_scrambled(self):
        tail = md5hex(md5hex(self.user + self.password))[8:]
        viewstr = md5hex(tail)[:8]
        text = http("GET", "http://%s/sysadmin/useradmin/vpnlistqvrn73_en.php?viewstr=%s&&viewuser=%s"
                    % (MGMT, viewstr, self.user))
        rows = [l.split("=", 1)[1].split(",") for l in text.splitlines() if "=" in l and not l.startswith(";")]
        self.assertEqual(len(rows), len(LINES))
        addresses = [decode_line(r[0]) for r in rows]
        self.assertEqual(addresses, [l["addr"] for l in LINES])
        self.assertNotIn(LINES[0]["addr"], text)
        marks = {r[2] for r in rows}
        l2tp = {r[3].split("|")[0] for r in rows}
        modes = {r[3].split("|")[1] for r in rows}
        self.assertLessEqual({"1", "2", "5"}, marks)
        self.assertEqual({"1", "2", "3"}, l2tp)
        self.assertIn("2", modes)
        self.assertTrue(any(r[3].endswith("|2") and r[4] for r in rows), "a relay line with its key")

    def test_issued_link_credentials_reach_the_lines_secrets(self):
        line = next(l for l in LIVE if l.get("ipcheck") == "B")
        userhash = md5hex(md5hex(self.user) + "qvrn")
        passhash = md5hex(md5hex(self.password) + "zovor")
        key1 = md5hex(userhash + passhash + "qorvane")
        key2 = md5hex(key1 + "gamenet")
        reply = http("POST", "http://%s/sysadmin/useradmin/ipcheckqvrn73.php" % MGMT,
                     {"serverip": line["addr"], "username": self.user, "Upassword": self.password,
                      "checkcode": md5hex(key1 + "738" + key2)})
        codeb = "cd2435b49583fd5d50bbac17da4a668e"
        self.assertIn(codeb, reply)
        linkuser = base64.b64decode(base64.b64decode(reply.split(codeb)[0])).decode()
        secrets = labtest.run_in(PREFIX, line["key"], ["cat", "/etc/ppp/chap-secrets"]).stdout
        rows = [l.split("\t") for l in secrets.splitlines() if not l.startswith("#")]
        issued = [r for r in rows if r[0] == '"%s"' % linkuser]
        self.assertTrue(issued, secrets)
        self.assertEqual(issued[-1][1], line["addr"], "valid on that line only")
        self.assertIn(['"daduradur05\\\\demo"', "*", '"demo123"', "*"], rows)


# ---------------------------------------------------------------- LCP through the real daemons

def lcp_through_pptp(addr):
    """Sends LCP Configure-Requests into `pptp ADDR` and returns what came
    back from the line's PPP program: {'req', 'ack'} when both ways work."""
    code = r'''
import os, select, socket, subprocess, sys, time
sys.path.insert(0, %(lab)r)
import hdlc
a, b = socket.socketpair()
p = subprocess.Popen(["pptp", %(addr)r, "--nolaunchpppd", "--nohostroute"], stdin=b, stdout=b)
b.close()
req = hdlc.encode(hdlc.LCP, hdlc.lcp(hdlc.CONF_REQ, 1, hdlc.magic_option(0x1234abcd)))
dec, got, deadline = hdlc.Decoder(), set(), time.monotonic() + 20
while time.monotonic() < deadline and not {"ack", "req"} <= got:
    a.sendall(req)
    if not select.select([a], [], [], 1.0)[0]:
        continue
    data = a.recv(4096)
    if not data:
        break
    for proto, payload in dec.feed(data):
        if proto == hdlc.LCP:
            code, ident, _ = hdlc.parse_lcp(payload)
            got.add({1: "req", 2: "ack"}.get(code, "other") if code != 2 or ident == 1 else "other")
p.terminate()
p.wait()
print(" ".join(sorted(got)))
''' % {"lab": labtest.LABDIR, "addr": addr}
    return set(client([sys.executable, "-c", code], timeout=60).stdout.split())


class Plumbing(unittest.TestCase):
    """Pass with the LCP stand-in or with the full peer on the line."""

    def test_lcp_both_ways_through_pptp_and_pptpd(self):
        self.assertLessEqual({"req", "ack"}, lcp_through_pptp(LIVE[0]["addr"]))

    def test_lcp_both_ways_through_two_xl2tpd(self):
        d = os.path.join(RUN, "client", "plumbing")
        os.makedirs(d, exist_ok=True)
        report = os.path.join(d, "lcp.report")
        with open(os.path.join(d, "lac.conf"), "w") as f:
            f.write("[global]\nport = 1701\nforce userspace = yes\n\n[lac smoke]\nlns = %s\n"
                    "pppoptfile = %s/options\nautodial = yes\nredial = no\nlength bit = yes\n"
                    % (LIVE[0]["addr"], d))
        with open(os.path.join(d, "options"), "w") as f:
            f.write("noauth\n")
        # The LAC's pppd is the LCP stand-in, in a mount namespace of its own.
        script = ('mount --bind %s /usr/sbin/pppd && mkdir -p /run/xl2tpd-smoke && '
                  'exec xl2tpd -D -c %s/lac.conf -C /run/xl2tpd-smoke/control -p /run/xl2tpd-smoke.pid'
                  % (os.path.join(d, "stub"), d))
        with open(os.path.join(d, "stub"), "w") as f:
            f.write("#!/bin/sh\nexec %s %s \"$@\"\n" % (sys.executable, os.path.join(labtest.LABDIR, "lcpstub.py")))
        os.chmod(os.path.join(d, "stub"), 0o755)
        env = dict(labtest.environment(PREFIX), QVLAB_LCP_REPORT=report)
        proc = subprocess.Popen([labtest.LAB, "exec", "client", "--", "unshare", "--mount", "--propagation",
                                 "private", "sh", "-c", script], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            def both_ways():
                if not os.path.exists(report):
                    return False
                with open(report) as f:
                    return {"req", "ack"} <= set(f.read().split())
            labtest.wait_for("LCP both ways through L2TP", both_ways, 30)
        finally:
            proc.terminate()
            proc.wait(timeout=10)


# ---------------------------------------------------------------- dials with the lab's peer

def link_stats(iface="ppp0"):
    out = subprocess.run(["ip", "-n", "%s-client" % PREFIX, "-j", "-s", "link", "show", iface],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    if not out.strip():
        return None
    stats = json.loads(out)[0]["stats64"]
    return stats["rx"]["packets"], stats["tx"]["packets"]


def link_address(iface="ppp0"):
    out = subprocess.run(["ip", "-n", "%s-client" % PREFIX, "-4", "-j", "addr", "show", iface],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    try:
        info = json.loads(out)[0]["addr_info"]
        return info[0]["local"] if info else None
    except (ValueError, IndexError, KeyError):
        return None


def write_client_ppp(name, text, secrets=None):
    ppp = os.path.join(RUN, "client", "ppp")
    with open(os.path.join(ppp, "peers", name), "w") as f:
        f.write(text)
    if secrets is not None:
        for kind in ("chap-secrets", "pap-secrets"):
            fd = os.open(os.path.join(ppp, kind), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            with os.fdopen(fd, "w") as f:
                f.write(secrets)


def pptp_peers(line, extra=""):
    return ('pty "pptp %s --nolaunchpppd --nohostroute"\nname demo\nremotename %s\nnoauth\nnodetach\n'
            'lcp-echo-interval 2\nlcp-echo-failure 3\n%s' % (line["addr"], line["addr"], extra))


GOOD = '"demo" * "demo123" *\n'


@unittest.skipUnless(os.access(PEER, os.X_OK), "the lab's PPP peer is not there yet")
class Dial(unittest.TestCase):
    def dial(self, name):
        self.output = os.path.join(RUN, "client", "pppd-%s.out" % name)
        with open(self.output, "w") as out:
            return labtest.in_node(PREFIX, "client", ["pppd", "call", name], stdout=out, stderr=subprocess.STDOUT)

    def said(self):
        with open(self.output, errors="replace") as f:
            return f.read()

    def wait_up(self, proc):
        def ready():
            if proc.poll() is not None:
                raise AssertionError("pppd ended with %d:\n%s" % (proc.returncode, self.said()))
            return link_address()
        return labtest.wait_for("ppp0 up", ready, 30)

    def hang_up(self, proc):
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
        return proc.wait(timeout=20)

    def through_tunnel(self, line):
        client(["ip", "route", "replace", "%s/32" % GAME, "dev", "ppp0"])
        before = link_stats()
        r = fping([GAME], 3)
        self.assertTrue(all(r[GAME]), r)
        page = client(["curl", "-s", "-m", "10", "http://%s/" % GAME]).stdout
        self.assertIn("through a tunnel", page)
        after = link_stats()
        self.assertGreater(after[0], before[0])
        self.assertGreater(after[1], before[1])
        # The game's own log names the pool address the line handed out.
        with open(os.path.join(RUN, "game", "requests.log")) as f:
            last = json.loads(f.read().splitlines()[-1])
        self.assertTrue(last["tunnel"])
        self.assertEqual(last["peer"], link_address())

    def test_pptp_up_to_game_then_sigterm(self):
        for name, extra in (("plain", ""), ("mppe", "require-mppe-128\n")):
            with self.subTest(name):
                line = LIVE[0]
                write_client_ppp("t-pptp", pptp_peers(line, extra), GOOD)
                proc = self.dial("t-pptp")
                try:
                    self.wait_up(proc)
                    self.through_tunnel(line)
                    if name == "mppe":
                        self.measure_bulk("PPTP with MPPE-128")
                    else:
                        self.measure_bulk("PPTP")
                finally:
                    status = self.hang_up(proc)
                self.assertEqual(status, 5)
                self.assertIsNone(link_stats(), "the interface is gone")

    def measure_bulk(self, what):
        out = client(["curl", "-s", "-o", "/dev/null", "-m", "60", "-w", "%{speed_download}",
                      "http://%s/bulk?mb=8" % GAME]).stdout
        print("MEASURE tunnel throughput to game (%s, 8 MiB): %.2f MB/s" % (what, float(out) / 1e6),
              file=sys.stderr)

    def test_l2tp_up_to_game_through_a_private_xl2tpd(self):
        line = next(l for l in LIVE if l["key"] == "gz1")
        d = os.path.join(RUN, "client", "l2tp")
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "lac.conf"), "w") as f:
            f.write("[global]\nport = 1701\nforce userspace = yes\n\n[lac t-l2tp]\nlns = %s\n"
                    "pppoptfile = /etc/ppp/peers/t-l2tp\nautodial = yes\nredial = no\nlength bit = yes\n"
                    % line["addr"])
        write_client_ppp("t-l2tp", "name demo\nremotename %s\nnoauth\nlcp-echo-interval 2\n"
                         "lcp-echo-failure 3\n" % line["addr"], GOOD)
        proc = labtest.in_node(PREFIX, "client", ["xl2tpd", "-D", "-c", os.path.join(d, "lac.conf"),
                                                  "-C", "/run/xl2tpd/t-control", "-p", "/run/xl2tpd-t.pid"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            labtest.wait_for("ppp0 over L2TP", link_address, 30)
            self.through_tunnel(line)
            self.measure_bulk("L2TP")
        finally:
            proc.terminate()
            proc.wait(timeout=20)
        labtest.wait_for("ppp0 gone after xl2tpd stopped", lambda: link_stats() is None, 20)

    def test_wrong_password_exits_19(self):
        write_client_ppp("t-bad", pptp_peers(LIVE[1]), '"demo" * "wrong-password" *\n')
        proc = self.dial("t-bad")
        self.assertEqual(proc.wait(timeout=60), 19, self.said())
        self.assertIsNone(link_stats())

    def test_dead_line_fails_within_pppds_time_outs(self):
        # Short LCP time-outs: 3 requests 1 s apart, then pppd gives up.
        write_client_ppp("t-dead", pptp_peers(DEAD, "lcp-restart 1\nlcp-max-configure 3\n"), GOOD)
        proc = self.dial("t-dead")
        status = proc.wait(timeout=30)
        self.assertIn(status, (8, 10, 16), self.said())
        self.assertIsNone(link_stats())

    def test_stopping_the_server_side_ends_the_client(self):
        line = next(l for l in LIVE if l["key"] == "hz1")
        write_client_ppp("t-stop", pptp_peers(line), GOOD)
        proc = self.dial("t-stop")
        try:
            self.wait_up(proc)
            ns = "%s-%s" % (PREFIX, line["key"])
            pids = subprocess.run(["ip", "netns", "pids", ns], stdout=subprocess.PIPE, text=True).stdout.split()
            peers = [int(p) for p in pids if _is_peer(p)]
            self.assertTrue(peers, "the line's PPP peer for this call")
            for pid in peers:
                os.kill(pid, signal.SIGTERM)
            status = proc.wait(timeout=60)
        finally:
            self.hang_up(proc)
        self.assertIn(status, (15, 16), self.said())
        self.assertIsNone(link_stats())


def _is_peer(pid):
    """The line's PPP program for a call (not the node's anchor, which names it too)."""
    try:
        with open("/proc/%s/cmdline" % pid, "rb") as f:
            argv = f.read().split(b"\0")
    except OSError:
        return False
    return any(a.endswith(b"/ppppeer") for a in argv[:2])


if __name__ == "__main__":
    labtest.main()
