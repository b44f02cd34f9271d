#!/usr/bin/env python3
"""LCP-only stand-in for pppd on the lab's line servers, used while the lab
has no userspace PPP peer: it proves the pptpd/xl2tpd plumbing by answering
LCP (Configure-Request with Ack, Echo-Request with Reply, Terminate) and
nothing more. It accepts and ignores pppd's arguments. With QVLAB_LCP_REPORT
set it appends "req" when the other end's Configure-Request arrives and "ack"
when its own is acknowledged, which is what the plumbing tests look for."""
import os
import select
import signal
import sys
import termios

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import hdlc  # noqa: E402


def raw(fd):
    try:
        a = termios.tcgetattr(fd)
    except termios.error:
        return
    a[0] = termios.IGNBRK | termios.IGNPAR
    a[1] = 0
    a[2] = (a[2] & ~(termios.CSIZE | termios.PARENB | termios.CSTOPB)) | termios.CS8 | termios.CREAD | termios.CLOCAL | termios.HUPCL
    a[3] = 0
    a[6][termios.VMIN] = 1
    a[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, a)


def report(word):
    path = os.environ.get("QVLAB_LCP_REPORT")
    if path:
        with open(path, "a") as f:
            f.write(word + "\n")


def main():
    raw(0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(5))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(16))
    # pptpctrl only forwards the tunnel's frames after the peer wrote first.
    os.write(1, hdlc.encode(hdlc.LCP, hdlc.lcp(hdlc.CONF_REQ, 1, hdlc.magic_option(0x51A7B00B))))
    dec = hdlc.Decoder()
    while True:
        select.select([0], [], [])
        try:
            data = os.read(0, 4096)
        except OSError:
            return 16
        if not data:
            return 16
        for proto, payload in dec.feed(data):
            if proto != hdlc.LCP or len(payload) < 4:
                continue
            code, ident, body = hdlc.parse_lcp(payload)
            if code == hdlc.CONF_REQ:
                report("req")
            elif code == hdlc.CONF_ACK and ident == 1:
                report("ack")
            reply = {hdlc.CONF_REQ: hdlc.CONF_ACK, hdlc.ECHO_REQ: hdlc.ECHO_REPLY,
                     hdlc.TERM_REQ: hdlc.TERM_ACK}.get(code)
            if reply == hdlc.ECHO_REPLY:
                body = b"\x51\xa7\xb0\x0b" + body[4:]
            if reply:
                os.write(1, hdlc.encode(hdlc.LCP, hdlc.lcp(reply, ident, body)))
            if code == hdlc.TERM_REQ:
                return 16


if __name__ == "__main__":
    sys.exit(main())
