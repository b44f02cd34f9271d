#!/usr/bin/python3
"""Throughput of the lab's PPP peer with stateless MPPE-128.

1. In process: encrypt, frame, deframe, decrypt 1400-byte packets (one core).
2. Whole link: two peers in private namespaces joined by a socketpair; a TCP
   stream from the client's namespace to the server's through both TUNs.
Run as root: python3 tools/lab/peer/bench_mppe.py
"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_ppppeer as t  # noqa: E402

pp = t.pp


def in_process(seconds=3.0):
    master = pp.mppe_master_key('clientPass', t.CryptoTest.NT_RESPONSE)
    tx = pp.MppeDirection(pp.mppe_start_key(master, 16, True, True), 128)
    rx = pp.MppeDirection(pp.mppe_start_key(master, 16, False, False), 128)
    dec = pp.HdlcDecoder()
    packet = os.urandom(1400)
    done, start = 0, time.monotonic()
    while time.monotonic() - start < seconds:
        wire = pp.hdlc_encode(b'\xff\x03\x00\xfd' + tx.encrypt(0x21, packet), 0)
        for frame in dec.feed(wire):
            assert rx.decrypt(frame[4:])[1] == packet
        done += len(packet)
    return done / (time.monotonic() - start) / 1e6


SINK = r'''
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], 5001)); s.listen(1); print("ready", flush=True)
c, _ = s.accept(); n = 0
while True:
    d = c.recv(65536)
    if not d: break
    n += len(d)
print(n, flush=True)
'''
SOURCE = r'''
import socket, sys, time
c = socket.create_connection((sys.argv[1], 5001)); buf = b"x" * 65536; n = 0
end = time.monotonic() + float(sys.argv[2]); start = time.monotonic()
while time.monotonic() < end:
    c.sendall(buf); n += len(buf)
c.close(); print(n / (time.monotonic() - start) / 1e6)
'''


def whole_link(seconds=10.0):
    import socket
    import subprocess
    import tempfile
    import shutil
    root = tempfile.mkdtemp()
    try:
        for side in ('server', 'client'):
            os.makedirs(os.path.join(root, side))
            with open(os.path.join(root, side, 'chap-secrets'), 'w') as f:
                f.write(t.SECRETS)
        a, b = socket.socketpair()
        server = t.Side('server', os.path.join(root, 'server'), a.fileno(),
                        ['name', 'srv', f'{t.SERVER_IP}:{t.CLIENT_IP}', 'require-mschap-v2', 'require-mppe-128'])
        client = t.Side('client', os.path.join(root, 'client'), b.fileno(),
                        ['noipdefault', 'user', 'alice', 'password', 'open sesame', 'require-mppe-128'])
        a.close()
        b.close()
        try:
            client.wait_for('local  IP address')
            server.wait_for('local  IP address')
            sink = subprocess.Popen(['nsenter', '-t', str(server.pid), '-n', 'python3', '-c', SINK, t.SERVER_IP],
                                    stdout=subprocess.PIPE, text=True)
            assert sink.stdout.readline().strip() == 'ready'
            src = subprocess.run(['nsenter', '-t', str(client.pid), '-n', 'python3', '-c', SOURCE, t.SERVER_IP,
                                  str(seconds)], capture_output=True, text=True, timeout=seconds + 120)
            received = int(sink.stdout.readline())
            sink.wait()
            return float(src.stdout), received
        finally:
            client.signal(signal.SIGTERM)
            client.exit_status()
            server.exit_status()
            client.close()
            server.close()
    finally:
        shutil.rmtree(root)


if __name__ == '__main__':
    print(f'in process, one core: {in_process():.2f} MB/s of 1400-byte packets')
    rate, received = whole_link()
    print(f'whole link, TCP through both TUNs: sender {rate:.2f} MB/s, {received / 1e6:.1f} MB received')
