#!/usr/bin/env python3
"""The lab gateway's path emulator.

The kernel here has no netem, so the gateway's policy routing sends every
packet between the LAN and the internet into one TUN interface; this process
holds each packet for half the round-trip delay configured for its far
address (so a ping sees the whole delay), drops the configured share, and
writes it back, after which the kernel forwards it on as usual. ICMP, TCP,
GRE and UDP all take the same path.

Control: a unix stream socket; one JSON object per line in, one out.
  {"op": "set", "addr": A, "delay": MS}      delay in ms (round trip)
  {"op": "set", "addr": A, "loss": PERCENT}  share dropped in each direction
  {"op": "get"}                               the table and the counters
"""
import argparse
import fcntl
import heapq
import ipaddress
import json
import os
import random
import select
import signal
import socket
import struct
import sys
import time

TUNSETIFF = 0x400454CA
IFF_TUN = 0x0001
IFF_NO_PI = 0x1000


def open_tun(name):
    fd = os.open("/dev/net/tun", os.O_RDWR)
    fcntl.ioctl(fd, TUNSETIFF, struct.pack("16sH", name.encode(), IFF_TUN | IFF_NO_PI))
    os.set_blocking(fd, False)
    return fd


class Path:
    def __init__(self, lan, table):
        self.lan = ipaddress.ip_network(lan)
        self.table = {a: dict(v) for a, v in table.items()}  # addr -> {"delay", "loss"}
        self.counters = {"in": 0, "out": 0, "dropped": 0}

    def far(self, packet):
        if len(packet) < 20 or packet[0] >> 4 != 4:
            return None
        src = ipaddress.IPv4Address(packet[12:16])
        dst = ipaddress.IPv4Address(packet[16:20])
        return str(dst if src in self.lan else src)

    def hold(self, packet):
        """Seconds to hold the packet, or None to drop it."""
        entry = self.table.get(self.far(packet))
        if not entry:
            return 0.0
        if entry.get("loss", 0) > 0 and random.random() * 100 < entry["loss"]:
            return None
        return entry.get("delay", 0) / 2000.0

    def control(self, request):
        op = request.get("op")
        if op == "get":
            return {"ok": True, "table": self.table, "counters": self.counters}
        if op == "set":
            addr = str(ipaddress.IPv4Address(request["addr"]))
            entry = self.table.setdefault(addr, {"delay": 0, "loss": 0})
            if "delay" in request:
                delay = float(request["delay"])
                if not 0 <= delay <= 60000:
                    raise ValueError("delay out of range")
                entry["delay"] = delay
            if "loss" in request:
                loss = float(request["loss"])
                if not 0 <= loss <= 100:
                    raise ValueError("loss out of range")
                entry["loss"] = loss
            return {"ok": True, "addr": addr, **entry}
        raise ValueError("unknown op")


def serve(args):
    table = json.load(open(args.table)) if args.table else {}
    path = Path(args.lan, table)
    tun = open_tun(args.tun)
    try:
        os.unlink(args.control)
    except FileNotFoundError:
        pass
    ctl = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    ctl.bind(args.control)
    os.chmod(args.control, 0o600)
    ctl.listen(8)
    ctl.setblocking(False)
    clients = {}  # socket -> buffered bytes
    queue = []  # (due, seq, packet)
    seq = 0
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    print("pathemu: ready on %s" % args.tun, flush=True)
    while not stop:
        now = time.monotonic()
        while queue and queue[0][0] <= now:
            _, _, packet = heapq.heappop(queue)
            try:
                os.write(tun, packet)
                path.counters["out"] += 1
            except OSError:
                path.counters["dropped"] += 1
        timeout = max(0.0, queue[0][0] - now) if queue else 1.0
        try:
            readable, _, _ = select.select([tun, ctl, *clients], [], [], timeout)
        except InterruptedError:
            continue
        for r in readable:
            if r == tun:
                # Drain what is there now, but not forever, so due packets go out.
                for _ in range(256):
                    try:
                        packet = os.read(tun, 65536)
                    except BlockingIOError:
                        break
                    path.counters["in"] += 1
                    hold = path.hold(packet)
                    if hold is None:
                        path.counters["dropped"] += 1
                        continue
                    seq += 1
                    heapq.heappush(queue, (time.monotonic() + hold, seq, packet))
            elif r is ctl:
                try:
                    conn, _ = ctl.accept()
                    conn.setblocking(False)
                    clients[conn] = b""
                except BlockingIOError:
                    pass
            else:
                try:
                    data = r.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    del clients[r]
                    r.close()
                    continue
                clients[r] += data
                while b"\n" in clients[r]:
                    line, _, rest = clients[r].partition(b"\n")
                    clients[r] = rest
                    try:
                        reply = path.control(json.loads(line))
                    except (ValueError, KeyError, TypeError) as e:
                        reply = {"ok": False, "error": str(e)}
                    try:
                        r.sendall(json.dumps(reply).encode() + b"\n")
                    except OSError:
                        pass
    os.unlink(args.control)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tun", required=True)
    ap.add_argument("--lan", required=True, help="the LAN subnet; the far address is the other end")
    ap.add_argument("--table", help="JSON {addr: {delay, loss}}")
    ap.add_argument("--control", required=True, help="unix socket path")
    return serve(ap.parse_args())


if __name__ == "__main__":
    sys.exit(main())
