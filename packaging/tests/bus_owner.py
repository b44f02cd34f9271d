#!/usr/bin/env python3
"""Stands in for the helper on a private bus: asks for a well-known name and
answers every method call to it with an empty reply, so a bus policy can be
tried with real calls. Prints "owner: ready" once it owns the name, or
"owner: refused <error>" and exits 1 when the bus will not give it.

Speaks just enough of the D-Bus wire protocol (little endian, EXTERNAL
authentication) for that; no D-Bus binding for Python is on the machine."""
import os
import socket
import struct
import sys


def pad(buf, n):
    return buf + b"\0" * (-len(buf) % n)


def string(buf, text, kind="s"):
    data = text.encode()
    if kind == "g":
        return buf + bytes([len(data)]) + data + b"\0"
    buf = pad(buf, 4)
    return buf + struct.pack("<I", len(data)) + data + b"\0"


def message(kind, serial, fields, signature="", body=b""):
    # Header fields: an array of (code, variant) structs, each 8-aligned.
    array = b""
    for code, sig, value in fields:
        array = pad(array, 8) + bytes([code])
        array = string(array, sig, "g")
        if sig == "u":
            array = pad(array, 4) + struct.pack("<I", value)
        else:
            array = string(array, value, sig)
    if signature:
        array = pad(array, 8) + bytes([8])
        array = string(array, "g", "g")
        array = string(array, signature, "g")
    head = struct.pack("<cBBBIII", b"l", kind, 0, 1, len(body), serial, len(array))
    return pad(head + array, 8) + body


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_message(sock):
    fixed = read_exact(sock, 16)
    _, kind, _, _, body_len, serial, fields_len = struct.unpack("<cBBBIII", fixed)
    fields_raw = read_exact(sock, fields_len + (-(16 + fields_len) % 8))[:fields_len]
    body = read_exact(sock, body_len)
    fields = {}
    pos = 0
    while pos < len(fields_raw):
        pos += -pos % 8
        code = fields_raw[pos]
        sig_len = fields_raw[pos + 1]
        sig = fields_raw[pos + 2:pos + 2 + sig_len].decode()
        pos += 3 + sig_len
        if sig in ("s", "o"):
            pos += -pos % 4
            (n,) = struct.unpack_from("<I", fields_raw, pos)
            fields[code] = fields_raw[pos + 4:pos + 4 + n].decode()
            pos += 5 + n
        elif sig == "g":
            n = fields_raw[pos]
            fields[code] = fields_raw[pos + 1:pos + 1 + n].decode()
            pos += 2 + n
        elif sig == "u":
            pos += -pos % 4
            (fields[code],) = struct.unpack_from("<I", fields_raw, pos)
            pos += 4
        else:
            raise ValueError("unexpected header field type " + sig)
    return kind, serial, fields, body


METHOD_CALL, METHOD_RETURN, ERROR = 1, 2, 3
PATH, INTERFACE, MEMBER, ERROR_NAME, REPLY_SERIAL, DESTINATION, SENDER = 1, 2, 3, 4, 5, 6, 7


def call_bus(sock, serial, member, signature="", body=b""):
    sock.sendall(message(METHOD_CALL, serial, [
        (PATH, "o", "/org/freedesktop/DBus"),
        (INTERFACE, "s", "org.freedesktop.DBus"),
        (MEMBER, "s", member),
        (DESTINATION, "s", "org.freedesktop.DBus"),
    ], signature, body))
    while True:
        kind, _, fields, reply = read_message(sock)
        if kind in (METHOD_RETURN, ERROR) and fields.get(REPLY_SERIAL) == serial:
            return kind, fields, reply


def main():
    address, name = sys.argv[1], sys.argv[2]
    assert address.startswith("unix:path=")
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(address[len("unix:path="):])
    sock.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
    if not sock.recv(512).startswith(b"OK "):
        print("owner: authentication refused", flush=True)
        return 1
    sock.sendall(b"BEGIN\r\n")
    call_bus(sock, 1, "Hello")
    # DBUS_NAME_FLAG_DO_NOT_QUEUE: own it now or not at all.
    body = pad(string(b"", name), 4) + struct.pack("<I", 4)
    kind, fields, reply = call_bus(sock, 2, "RequestName", "su", body)
    if kind == ERROR:
        print("owner: refused " + fields.get(ERROR_NAME, "?"), flush=True)
        return 1
    (result,) = struct.unpack_from("<I", reply, 0)
    if result != 1:
        print("owner: refused with result %d" % result, flush=True)
        return 1
    print("owner: ready", flush=True)
    serial = 3
    while True:
        try:
            kind, call_serial, fields, _ = read_message(sock)
        except EOFError:
            return 0
        if kind == METHOD_CALL and SENDER in fields:
            sock.sendall(message(METHOD_RETURN, serial, [
                (REPLY_SERIAL, "u", call_serial),
                (DESTINATION, "s", fields[SENDER]),
            ]))
            serial += 1


if __name__ == "__main__":
    sys.exit(main())
