#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses into fuzz/corpus/<name>/.

The inputs are real ones: the reference server's replies made from its own
data (tools/refserver/data) with its own encoders, the unit tests' fixtures,
and rtnetlink messages read from a private network namespace (run as root;
the namespace is made with unshare and ends with this process).

Several harnesses read their input as parts: each part but the last ends
with a backslash and one more byte ("\\\\" stands for a backslash inside a
part); numbers and switches are taken one byte each from the end, the first
one read from the very last byte.
"""
import json
import os
import socket
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "refserver"))
import refserver  # noqa: E402


def part(text):
    data = text.encode("utf-8") if isinstance(text, str) else text
    return data.replace(b"\\", b"\\\\") + b"\\\n"


def rest(text):
    return text.encode("utf-8") if isinstance(text, str) else text


def tail(*values):
    """Trailing bytes for the numbers, given in the order the harness reads them."""
    return bytes(reversed(values))


def write(name, seeds):
    folder = os.path.join(HERE, "corpus", name)
    os.makedirs(folder, exist_ok=True)
    for label, data in seeds.items():
        with open(os.path.join(folder, "seed-" + label), "wb") as f:
            f.write(data)


def main():
    cfg = refserver.merge_config(refserver.DEFAULTS, {})
    agreed = refserver.Agreed(cfg)
    catalogue = refserver.Catalogue(os.path.join(ROOT, "tools", "refserver", "data", "lines.json"))
    documents = {lang: catalogue.document(lang, agreed) for lang in ("zh", "en", "tw")}
    with open(os.path.join(ROOT, "tools", "refserver", "data", "accounts.json"), encoding="utf-8") as f:
        account = json.load(f)["accounts"][0]["info"]
    discovery = "203.0.113.7-198.51.100.9|7.3-1-x-218000|127.0.0.1:8006|(http://127.0.0.1:8006/qvrnclient73/download.htm)|0"
    update = "203.0.113.7-198.51.100.9|7.4-3-x-218000|m.test:8006|(http://dl.test/new.exe)|x"
    line_value = documents["zh"].split("\r\n")[2].split("=", 1)[1]
    encoded_line = line_value.split(",")[0]

    write("strings", {
        "discovery": part("|") + part("-") + part("") + rest(discovery) + tail(1, 0),
        "linevalue": part(",") + part("|") + part(",") + rest(line_value) + tail(3, 1),
        "empty-pieces": part("--") + part("a") + part("bb") + rest("--a----b--") + tail(2, 0),
    })
    write("fielddecoding", {
        "line": rest(encoded_line) + tail(0, 5),
        "pass": rest(refserver.encodepass("linkpass1", agreed, "abc")) + tail(0, 8),
        "user": rest(refserver.encodeuser("linkuser1")) + tail(0, 2),
        "custom-keys": tail(1, 3, 5, 4, 2, 2, 6, 7, 3) + rest(encoded_line),
    })
    fixtures = ["[A]\r\nx=1\r\ny=2\r\n", "a=1\nb=2\n[东]\nc=3", "[  华 东  ]\n  my line  =  x,y  \n",
                "[A]\n;x=1\n  ; y=2\nz=3", "[A]\njunk\nz=3", "[A]\n\r\n\rx=1\n\n[B]\r\ny=2", "error"]
    linelist = {"refserver-" + lang: part("SH") + rest(doc) + tail(2) for lang, doc in documents.items()}
    linelist.update({"fixture-%d" % i: part("") + rest(doc) + tail(1) for i, doc in enumerate(fixtures)})
    write("linelist", linelist)
    records = {}
    for i, line in enumerate(documents["zh"].split("\r\n")[2:6]):
        if "=" in line:
            key, value = line.split("=", 1)
            records["refserver-%d" % i] = part(key) + rest(value)
    records["short"] = part("x") + rest("a,,1,|2,")
    write("linerecord", records)
    write("preconnect", {
        "code-a": part("demo") + part("demo123") + part("1") + rest(agreed.codea),
        "code-b": part("demo") + part("demo123") + part("2") +
                  rest(refserver.encodeuser("linkuser1") + agreed.codeb + refserver.encodepass("linkpass1", agreed, "xyz")),
        "code-c": part("demo") + part("demo123") + part("3") + rest("1" + agreed.codec + refserver.encodeuser("alias1")),
        "error": part("demo") + part("demo123") + part("5") + rest("error"),
    })
    write("statusreport", {"ok": b"ok", "error": b"error", "overlimit": agreed.overlimitcode.encode(),
                           "expired": agreed.expiredcode.encode(), "usedup": agreed.usedupcode.encode()})
    write("replytext", {
        "gbk-list": part("GBK") + documents["zh"].encode("gbk"),
        "gbk-account": part("GBK") + account["zh"].encode("gbk"),
        "utf8-unknown": part("x-unknown") + account["tw"].encode("utf-8"),
        "latin1": part("ISO-8859-1") + b"caf\xe9 ok",
    })
    write("signin", {
        "fresh": part(discovery) + part(account["zh"]) + rest(documents["zh"]) + tail(1, 1, 1, 0),
        "english-fallback": part(discovery) + part(account["en"]) + rest(documents["en"]) + tail(0, 0, 2, 0),
        "forced-update": part(update) + part("x") + rest("") + tail(1, 0, 1, 0),
        "update-later": part(update.replace("7.4-3", "7.4-1")) + part(account["tw"]) + rest(documents["tw"]) + tail(1, 0, 3, 1),
        "refused": part(discovery) + part("error") + rest("") + tail(1, 0, 1, 0),
    })
    ini = ("[Software]\nzovorizi\\acltime=180\nzovorizi\\aclcheck=1\nzovorizi\\shortcutname=F7\n"
           "zovorizi\\shortcutkeycheck=1\nzovorizi\\acldelcheck=0\nzovorizi\\redialtime=30\n"
           "zovorizi\\redialcheck=0\nzovorizi\\stoplocalcheck=1\nzovorizi\\savepassword=1\n"
           "zovorizi\\username=demo\nzovorizi\\selectdnsindex=2\nzovorizi\\selectdnsvalue=\"8.8.8.8,1.1.1.1\"\n")
    write("settings", {
        "saved": part("Software\\zovorizi") + part("acltime") + rest(ini),
        "redial": part("\\SOFTWARE\\zovorizi") + part("areaindex") +
                  rest(ini.replace("aclcheck=1", "aclcheck=0").replace("redialcheck=0", "redialcheck=1")),
        "empty": part("Software") + part("x") + rest(""),
    })
    original = "# from DHCP\nsearch lan\nnameserver 192.168.5.53\nnameserver 192.168.5.54\noptions edns0\n"
    state = json.dumps({"original": original, "interfaces": [{"adapter": "ppp0", "NameServer": "8.8.8.8,8.8.4.4"}]})
    write("resolvconf", {
        "fresh": part("8.8.8.8,8.8.4.4") + part("") + rest(original) + tail(0),
        "dhcp-list": part("9.9.9.9 1.1.1.1") + part("") + rest("nameserver 10.0.0.1\n") + tail(0),
        "crashed-run": part("1.1.1.1") + part(state) + rest("nameserver 8.8.8.8\nnameserver 8.8.4.4\n") + tail(1),
        "no-servers": part("8.8.8.8") + part("") + rest("search lan\n") + tail(0),
    })
    write("optionsfile", {
        "pptp": part("vpn1") + part("10.201.0.11") + part("/usr/sbin/pptp") + part("demo") + rest("demo123") + tail(0, 3, 0, 1, 0),
        "l2tp": part("vpn2") + part("line.example.net") + part("/usr/sbin/pptp") + part("daduradur03\\demo") + rest("p w\"#") + tail(3, 2, 1, 1, 0),
        "no-credentials": part("vpn3") + part("10.0.0.1") + part("/usr/sbin/pptp") + part("") + rest("") + tail(1, 0, 1, 0, 0),
    })
    write("netlink", netlink_seeds())


def netlink_seeds():
    """Route, neighbour and link messages of a namespace made for them."""
    if os.environ.get("QV_SEEDS_IN_NAMESPACE") != "1":
        out = subprocess.run(["unshare", "-n", sys.executable, __file__, "--netlink"],
                             env=dict(os.environ, QV_SEEDS_IN_NAMESPACE="1"), check=True,
                             capture_output=True).stdout
        return {k: bytes.fromhex(v) for k, v in json.loads(out).items()}
    return {}


def dump(kind, msgtype, body):
    sock = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, socket.NETLINK_ROUTE)
    header = struct.pack("=IHHII", 16 + len(body), msgtype, 0x301, 1, 0)  # NLM_F_REQUEST|NLM_F_DUMP
    sock.send(header + body)
    messages = []
    while True:
        data = sock.recv(65536)
        offset = 0
        done = False
        while offset < len(data):
            length, mtype = struct.unpack_from("=IH", data, offset)
            if mtype == 3:  # NLMSG_DONE
                done = True
                break
            messages.append(data[offset:offset + length])
            offset += (length + 3) & ~3
        if done:
            return [bytes([kind]) + m for m in messages]


def netlink_in_namespace():
    def ip(*args):
        subprocess.run(["ip", *args], check=True)
    ip("link", "set", "lo", "up")
    ip("link", "add", "eth0", "type", "veth", "peer", "name", "eth1")
    ip("link", "set", "eth0", "alias", "uplink (veth)")
    ip("addr", "add", "192.168.5.10/24", "dev", "eth0")
    ip("link", "set", "eth0", "up")
    ip("link", "set", "eth1", "up")
    ip("route", "add", "default", "via", "192.168.5.1", "metric", "100")
    ip("route", "add", "10.201.0.0/16", "via", "192.168.5.2", "proto", "static")
    ip("route", "add", "blackhole", "10.66.0.0/16")
    ip("neigh", "add", "192.168.5.1", "lladdr", "02:00:00:00:00:01", "dev", "eth0", "nud", "permanent")
    ip("neigh", "add", "192.168.5.3", "lladdr", "02:00:00:00:00:03", "dev", "eth0", "nud", "stale")
    rtmsg = struct.pack("=BBBBBBBBI", socket.AF_INET, 0, 0, 0, 0, 0, 0, 0, 0)
    ndmsg = struct.pack("=BBHiHBB", socket.AF_INET, 0, 0, 0, 0, 0, 0)
    ifinfo = struct.pack("=BBHiII", socket.AF_UNSPEC, 0, 0, 0, 0, 0)
    seeds = {}
    for name, kind, mtype, body in (("route", 0, 26, rtmsg), ("neigh", 1, 30, ndmsg), ("link", 2, 18, ifinfo)):
        for i, message in enumerate(dump(kind, mtype, body)):
            seeds["%s-%d" % (name, i)] = message.hex()
    print(json.dumps(seeds))


if __name__ == "__main__":
    if "--netlink" in sys.argv:
        netlink_in_namespace()
    else:
        main()
