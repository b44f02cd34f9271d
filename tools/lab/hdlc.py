"""Asynchronous HDLC-like framing of PPP (RFC 1662) and LCP packet helpers,
shared by the lab's LCP stand-in and its plumbing tests."""
import struct

FLAG, ESC = 0x7E, 0x7D
LCP = 0xC021
CONF_REQ, CONF_ACK, CONF_NAK, CONF_REJ, TERM_REQ, TERM_ACK = 1, 2, 3, 4, 5, 6
ECHO_REQ, ECHO_REPLY = 9, 10


def _fcs_table():
    table = []
    for b in range(256):
        v = b
        for _ in range(8):
            v = (v >> 1) ^ 0x8408 if v & 1 else v >> 1
        table.append(v)
    return table


_TABLE = _fcs_table()


def fcs16(data, fcs=0xFFFF):
    for b in data:
        fcs = (fcs >> 8) ^ _TABLE[(fcs ^ b) & 0xFF]
    return fcs


def encode(protocol, payload):
    """One frame with address/control, full ACCM escaping and flags."""
    body = bytes([0xFF, 0x03]) + struct.pack(">H", protocol) + payload
    fcs = fcs16(body) ^ 0xFFFF
    body += struct.pack("<H", fcs)
    out = bytearray([FLAG])
    for b in body:
        if b < 0x20 or b in (FLAG, ESC):
            out += bytes([ESC, b ^ 0x20])
        else:
            out.append(b)
    out.append(FLAG)
    return bytes(out)


class Decoder:
    """Feeds bytes, yields (protocol, payload) of frames with a good FCS."""

    def __init__(self):
        self.buf = bytearray()
        self.escaped = False

    def feed(self, data):
        frames = []
        for b in data:
            if b == FLAG:
                frame = self._finish()
                if frame:
                    frames.append(frame)
                continue
            if b == ESC:
                self.escaped = True
                continue
            if self.escaped:
                b ^= 0x20
                self.escaped = False
            self.buf.append(b)
        return frames

    def _finish(self):
        body, self.buf, self.escaped = bytes(self.buf), bytearray(), False
        if len(body) < 4 or fcs16(body) != 0xF0B8:
            return None
        body = body[:-2]
        if body[:2] == b"\xff\x03":
            body = body[2:]
        if body[0] & 1:  # compressed protocol field
            return body[0], body[1:]
        return struct.unpack(">H", body[:2])[0], body[2:]


def lcp(code, ident, data=b""):
    return struct.pack(">BBH", code, ident, 4 + len(data)) + data


def parse_lcp(payload):
    code, ident, length = struct.unpack(">BBH", payload[:4])
    return code, ident, payload[4:length]


def magic_option(magic):
    return struct.pack(">BBI", 5, 6, magic)
