#!/usr/bin/env python3
"""Tests of the reference management server.

Starts it on loopback ports chosen by the system, talks to every endpoint
the way the client does, and reads the scrambled fields back with a decoder
written here from the agreed scrambling rules, not with the server's code.

Run: python3 tools/refserver/test_refserver.py
"""

import hashlib
import http.client
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import refserver  # noqa: E402

A = "/sysadmin/useradmin/"

# ---------------------------------------------------------------- the client's side


def md5hex(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def base64totext(text):
    n = len(text)
    if n and text[n - 1] == "=":
        n -= 1
        if n and text[n - 1] == "=":
            n -= 1
    values = [ALPHABET.find(c) for c in text[:n]]
    out = []
    for i in range(0, n - n % 4, 4):
        v = values[i] << 18 | values[i + 1] << 12 | values[i + 2] << 6 | values[i + 3]
        out += [v >> 16 & 255, v >> 8 & 255, v & 255]
    rest = values[n - n % 4 :]
    if len(rest) >= 2:
        v = rest[0] << 18 | rest[1] << 12 | (rest[2] << 6 if len(rest) == 3 else 0)
        out.append(v >> 16 & 255)
        if len(rest) == 3:
            out.append(v >> 8 & 255)
    return "".join(chr(b) for b in out)


def swapblocks(text, w):
    return text[w : 2 * w] + text[:w] + text[2 * w :]


def decodeline(text, widths=(3, 5, 4)):
    for w in widths:
        text = base64totext(swapblocks(text, w))
    return text


def decodepass(text, before=(2, 6), dropped=3, after=(5, 3)):
    for _ in range(4):
        text = base64totext(text)
    for w in before:
        text = base64totext(swapblocks(text, w))
    text = text[dropped:]
    for w in after:
        text = base64totext(swapblocks(text, w))
    return text


def latin1_of(text):
    """What the client's decoders give for a text: one character per byte."""
    return text.encode("utf-8").decode("latin-1")


def viewstr(user, password, cut=9):
    return md5hex(md5hex(md5hex(user + password))[cut - 1 :])[:8]


def checkcode(user, password, digits="738"):
    userhash = md5hex(md5hex(user) + "qvrn")
    passhash = md5hex(md5hex(password) + "zovor")
    key1 = md5hex(userhash + passhash + "qorvane")
    key2 = md5hex(key1 + "gamenet")
    return md5hex(key1 + digits + key2)


def form_value(value):
    out = []
    for ch in value:
        if 32 <= ord(ch) < 127 and ch not in "*#%<> []&=+":
            out.append(ch)
        else:
            out.extend("%%%02X" % b for b in ch.encode("utf-8"))
    return "".join(out)


def form_body(fields):
    return "&".join(k + "=" + form_value(v) for k, v in fields).encode("ascii")


def split5(value, delim):
    pieces, rest = [], value
    while True:
        i = rest.find(delim)
        if i < 0:
            pieces.append(rest)
            break
        if i > 0:
            pieces.append(rest[:i])
        rest = rest[i + len(delim) :]
    return (pieces + [""] * 5)[:5]


def parse_ini(text):
    sections, current = [], None
    for line in text.replace("\r\n", "\n").split("\n"):
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = (line[1:-1].strip(), [])
            sections.append(current)
        elif current is not None and "=" in line:
            key, _, value = line.partition("=")
            current[1].append((key.strip(), value.strip()))
    return sections


CODE_A = "18a5780741474b8479abf6009561a98c"
CODE_B = "cd2435b49583fd5d50bbac17da4a668e"
CODE_C = "30e750d8423f072f7ba22f996b0f329a"
OVERLIMIT = "4fc1609217a824f809afb5bd4173cd5f"
EXPIRED = "f26a6b0dae083b8396a5c399b760196f"
USEDUP = "ae1fe0280be4780eb0f681dacdef9dec"


# ---------------------------------------------------------------- fixture


class ServerTest(unittest.TestCase):
    # These tests read the state page and the passwords as sent, as a
    # server started with --test-aids --log-secrets shows them.
    overrides = {"control": True, "redact": False}

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="refserver-test-")
        for name in ("accounts.json", "lines.json"):
            shutil.copy(os.path.join(HERE, "data", name), cls.tmp)
        cls.logpath = os.path.join(cls.tmp, "requests.log")
        cfg = refserver.merge_config(
            refserver.DEFAULTS,
            {
                "listen": [
                    {"address": "127.0.0.1:0", "roles": ["discovery", "management", "banner"]},
                    {"address": "127.0.0.1:0", "roles": ["banner"]},
                    {"address": "127.0.0.2:0", "roles": ["management"]},
                ],
                "managementhost": "auto",
                "accounts": os.path.join(cls.tmp, "accounts.json"),
                "lines": os.path.join(cls.tmp, "lines.json"),
                "writeback": True,
                "log": cls.logpath,
            } | cls.overrides,
        )
        cls.server = refserver.RefServer(cfg).start()
        cls.main = cls.server.state.listeners[0][0]
        cls.banner = cls.server.state.listeners[1][0]
        cls.other = cls.server.state.listeners[2][0]

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.tmp)

    def setUp(self):
        if self.overrides.get("control"):
            self.control({"faults": [], "clearlinks": True})

    # -- requests as the client makes them

    def get(self, path, host=None):
        req = urllib.request.Request(
            "http://%s%s" % (host or self.main, path), headers={"User-Agent": "iisuser_class"}
        )
        with urllib.request.urlopen(req, timeout=5) as r:
            return r.read()

    def get_text(self, path, host=None):
        return self.get(path, host).decode("gbk")

    def post(self, path, fields, host=None, timeout=5):
        conn = http.client.HTTPConnection(host or self.main, timeout=timeout)
        conn._http_vsn, conn._http_vsn_str = 10, "HTTP/1.0"  # as the client's form posts
        conn.request(
            "POST",
            path,
            body=form_body(fields),
            headers={
                "Content-Type": "application/x-www-form-urlencoded",
                "User-Agent": "Mozilla/3.0 (compatible; Indy Library)",
                "Accept": "text/html, */*",
            },
        )
        try:
            r = conn.getresponse()
            body = r.read()
        finally:
            conn.close()
        if r.status != 200:
            raise urllib.error.HTTPError(path, r.status, "", None, None)
        return body.decode("gbk")

    def control(self, cmd):
        req = urllib.request.Request(
            "http://%s/refserver/control" % self.main, data=json.dumps(cmd).encode("utf-8")
        )
        with urllib.request.urlopen(req, timeout=5) as r:
            self.assertEqual(r.read(), b"ok")

    def state(self):
        return json.loads(self.get("/refserver/state").decode("utf-8"))

    def log_entries(self):
        with open(self.logpath, encoding="utf-8") as f:
            return [json.loads(line) for line in f]

    def signin(self, user, password, suffix="", host=None):
        return self.post(A + "usercheckqvrn73%s.php" % suffix,
                         [("UserID", user), ("Upassword", password)], host)

    def linelist(self, user, password, prefix="vpnlist", suffix=""):
        return self.get_text(A + "%sqvrn73%s.php?viewstr=%s&&viewuser=%s"
                             % (prefix, suffix, viewstr(user, password), user))

    def ipcheck(self, serverip, user="demo", password="demo123", code=None):
        return self.post(A + "ipcheckqvrn73.php", [
            ("serverip", serverip), ("username", user), ("Upassword", password),
            ("checkcode", code or checkcode(user, password))])

    def report(self, uid, user="demo", endpoint="statuscheck"):
        fields = [("serverip", "10.201.0.12"), ("userpeerip", "127.0.0.1"), ("clientip", "10.8.0.2"),
                  ("uniqueid", uid), ("username", user), ("xmitdata", "4294967295"),
                  ("recvdata", "12345"), ("onlinetime", "5400000")]
        if endpoint == "stopcheck":
            fields = [f for f in fields if f[0] != "userpeerip"]
            fields[1] = ("clientip", "127.0.0.1")
        return self.post(A + endpoint + "qvrn73.php", fields)


# ---------------------------------------------------------------- encoders


class EncoderTest(unittest.TestCase):
    agreed = refserver.Agreed(refserver.DEFAULTS)

    def test_line_field_round_trips(self):
        for address in ["10.201.0.11", "127.0.0.1", "localhost", "a", "", "vpn-255.example.net",
                        "255.255.255.255", "线路.cn"]:
            with self.subTest(address=address):
                self.assertEqual(decodeline(refserver.encodeline(address, self.agreed)),
                                 latin1_of(address))

    def test_link_password_round_trips(self):
        for password in ["", "x", "ab", "secret", "Os@ka#0123456789", "p+a&s=s w%*#<>[]",
                         "x" * 200, "密码"]:
            with self.subTest(password=password):
                self.assertEqual(decodepass(refserver.encodepass(password, self.agreed)),
                                 latin1_of(password))

    def test_link_user_is_base64_twice(self):
        for name in ["link_demo_2", "", "a\\b", "用户"]:
            with self.subTest(name=name):
                self.assertEqual(base64totext(base64totext(refserver.encodeuser(name))),
                                 latin1_of(name))

    def test_other_widths_follow_the_configuration(self):
        cfg = refserver.merge_config(refserver.DEFAULTS, {"decoding": {
            "linewidths": "7,1", "passwidthsbefore": "4", "passdropped": "0",
            "passwidthsafter": ""}})
        agreed = refserver.Agreed(cfg)
        self.assertEqual(decodeline(refserver.encodeline("10.201.1.22", agreed), (7, 1)),
                         "10.201.1.22")
        self.assertEqual(decodepass(refserver.encodepass("hunter22", agreed), (4,), 0, ()),
                         "hunter22")

    def test_independent_decoder_reads_the_agreed_examples(self):
        # The client's own edge cases, so the decoder above is trusted.
        self.assertEqual(base64totext("YWJj"), "abc")
        self.assertEqual(base64totext("YWI="), "ab")
        self.assertEqual(base64totext("YWI"), "ab")
        self.assertEqual(base64totext(""), "")
        self.assertEqual(base64totext("/w=="), "\xff")

    def test_form_values_keep_plus(self):
        self.assertEqual(refserver.decode_pairs("a=1+2%2B3&&b=%E5%AF%86%20x&c"),
                         [("a", "1+2+3"), ("b", "密 x"), ("c", "")])


# ---------------------------------------------------------------- endpoints


class DiscoveryAndSignInTest(ServerTest):
    def test_discovery_reply_has_five_fields(self):
        fields = split5(self.get_text(A + "netcheckqvrn73.php"), "|")
        self.assertEqual(split5(fields[0], "-")[:2], ["127.0.0.1", "127.0.0.1"])
        version = split5(fields[1], "-")
        self.assertEqual((version[0], version[1], version[3]), ("7.3", "1", "218000"))
        self.assertEqual(fields[2], self.main)
        self.assertEqual(split5(split5(fields[3], "(")[0], ")")[0],
                         "http://127.0.0.1:8006/qvrnclient73/download.htm")
        self.assertNotEqual(fields[4], "")

    def test_discovery_follows_settings(self):
        self.control({"set": {"managementhost": "127.0.0.2:8006", "version": "7.4",
                              "updateflag": "3", "reportinterval": 60000, "clientip": "203.0.113.9"}})
        try:
            fields = split5(self.get_text(A + "netcheckqvrn73.php"), "|")
        finally:
            self.control({"set": {"managementhost": "auto", "version": "7.3", "updateflag": "1",
                                  "reportinterval": 218000, "clientip": ""}})
        self.assertEqual(fields[:3], ["203.0.113.9-127.0.0.2", "7.4-3-0-60000", "127.0.0.2:8006"])

    def test_second_management_host(self):
        self.control({"set": {"managementhost": self.other}})
        try:
            fields = split5(self.get_text(A + "netcheckqvrn73.php"), "|")
        finally:
            self.control({"set": {"managementhost": "auto"}})
        self.assertEqual(fields[2], self.other)
        self.assertEqual(split5(fields[0], "-")[1], "127.0.0.2")
        self.assertNotEqual(self.signin("demo", "demo123", "_en", host=self.other), "error")
        self.assertEqual(self.log_entries()[-1]["listener"], self.other)
        with self.assertRaises(urllib.error.HTTPError):
            self.get(A + "netcheckqvrn73.php", host=self.other)

    def test_signin_replies_per_language(self):
        table = [
            ("", "demo", "demo123", "VIP会员 到期时间：2099-12-31"),
            ("_en", "demo", "demo123", "VIP member, expires 2099-12-31"),
            ("_tw", "demo", "demo123", "VIP會員 到期時間：2099-12-31"),
            ("_en", "single", "single123", "Expires: 2099-12-31"),
            ("", "demo", "wrong", "error"),
            ("", "Demo", "demo123", "error"),
            ("_en", "nobody", "demo123", "error"),
            ("", "", "", "error"),
        ]
        for suffix, user, password, reply in table:
            with self.subTest(suffix=suffix, user=user, password=password):
                self.assertEqual(self.signin(user, password, suffix), reply)

    def test_signin_reply_is_gbk(self):
        raw = self.get_raw_signin()
        self.assertEqual(raw, "VIP会员 到期时间：2099-12-31".encode("gbk"))

    def get_raw_signin(self):
        conn = http.client.HTTPConnection(self.main, timeout=5)
        conn.request("POST", A + "usercheckqvrn73.php", body=b"UserID=demo&Upassword=demo123",
                     headers={"Content-Type": "application/x-www-form-urlencoded"})
        body = conn.getresponse().read()
        conn.close()
        return body

    def test_management_endpoints_only_on_their_role(self):
        with self.assertRaises(urllib.error.HTTPError) as e:
            self.post(A + "usercheckqvrn73.php", [("UserID", "demo")], host=self.banner)
        self.assertEqual(e.exception.code, 404)
        with self.assertRaises(urllib.error.HTTPError) as e:
            self.get(A + "netcheckqvrn73.php", host=self.banner)
        self.assertEqual(e.exception.code, 404)

    def test_wrong_method_is_refused(self):
        with self.assertRaises(urllib.error.HTTPError) as e:
            self.get(A + "usercheckqvrn73.php")
        self.assertEqual(e.exception.code, 405)


class LineListTest(ServerTest):
    def test_every_variant_lists_the_catalogue(self):
        table = [("vpnlist", "", "华东"), ("vpnlist", "_en", "East China"),
                 ("vpnlist", "_tw", "華東"), ("flushvpnlist", "", "华东"),
                 ("flushvpnlist", "_en", "East China"), ("flushvpnlist", "_tw", "華東")]
        for prefix, suffix, first in table:
            with self.subTest(prefix=prefix, suffix=suffix):
                sections = parse_ini(self.linelist("demo", "demo123", prefix, suffix))
                self.assertEqual(sections[0][0], first)
                self.assertEqual(len(sections), 4)
                for _, entries in sections:
                    self.assertTrue(2 <= len(entries) <= 4)

    def test_line_values_carry_every_kind_the_client_knows(self):
        sections = parse_ini(self.linelist("demo", "demo123"))
        lines = {}
        for _, entries in sections:
            for key, value in entries:
                f = split5(value, ",")
                status, mode = split5(f[3], "|")[:2]
                lines[key] = (decodeline(f[0]), f[1], f[2], status, mode, f[4])
        self.assertEqual(lines["本机测试 LO"][0], "127.0.0.1")
        self.assertEqual(lines["本机主机名 LH"][0], "localhost")
        self.assertEqual(lines["广州电信 GZ1"][:5], ("10.201.0.21", "97%", "8", "1", "1"))
        self.assertEqual(lines["华南智能中转"][4:], ("2", "GZ|1&SZ"))
        self.assertEqual({l[3] for l in lines.values()}, {"1", "2", "3"})
        marks = {l[2] for l in lines.values()}
        self.assertTrue({"1", "2", "3", "4", "5", "7", "8"} <= marks)
        for key, l in lines.items():
            with self.subTest(line=key):
                self.assertTrue(all(l[:5]), "no empty middle field")
                if l[4] != "2":
                    self.assertTrue(l[0] == "localhost" or l[0].count(".") == 3)

    def test_wrong_check_value_gives_short_error(self):
        for query in ["viewstr=00000000&&viewuser=demo", "viewstr=%s&&viewuser=nobody"
                      % viewstr("nobody", "demo123"), "viewuser=demo", ""]:
            with self.subTest(query=query):
                self.assertEqual(self.get_text(A + "vpnlistqvrn73.php?" + query), "error")

    def test_changed_lines_file_is_published_at_refresh(self):
        path = os.path.join(self.tmp, "lines.json")
        with open(path, encoding="utf-8") as f:
            original = f.read()
        try:
            with open(path, "w", encoding="utf-8") as f:
                json.dump({"areas": [{"name": "新区", "lines": [
                    {"name": "新线 N1", "addr": "10.201.1.99", "value_note": ""},
                    {"name": "raw", "value": ""}]}]}, f)
            os.utime(path, ns=(1, 1))
            sections = parse_ini(self.linelist("demo", "demo123", "flushvpnlist"))
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(original)
            os.utime(path, ns=(2, 2))
        self.assertEqual(sections[0][0], "新区")
        self.assertEqual(decodeline(split5(sections[0][1][0][1], ",")[0]), "10.201.1.99")
        self.assertEqual(sections[0][1][1], ("raw", ""))


class PreConnectCheckTest(ServerTest):
    def test_code_a_is_the_whole_reply(self):
        self.assertEqual(self.ipcheck("10.201.0.21"), CODE_A)

    def test_code_b_hands_out_link_credentials(self):
        table = [("10.201.0.12", "link_demo_2", None),
                 ("10.201.1.22", "osaka_demo", "Os@ka#" + md5hex("qorvane-lab" + "demo" + "10.201.1.22")[:12])]
        for serverip, user, password in table:
            with self.subTest(serverip=serverip):
                reply = self.ipcheck(serverip)
                pieces = split5(reply, CODE_B)
                self.assertNotEqual(pieces[1], "")
                self.assertEqual(base64totext(base64totext(pieces[0])), user)
                issued = self.state()["issued"][-1]
                self.assertEqual(issued["linkuser"], user)
                self.assertEqual(decodepass(pieces[1]), issued["linkpass"])
                if password:
                    self.assertEqual(issued["linkpass"], password)

    def test_code_c_gives_a_user_name_only(self):
        reply = self.ipcheck("10.201.0.22")
        self.assertEqual(split5(reply, CODE_B)[1], "")
        self.assertEqual(base64totext(base64totext(split5(reply, CODE_C)[1])), "alias_demo")

    def test_refusals_give_no_user_name(self):
        table = [dict(serverip="10.201.0.12", code="0" * 32),
                 dict(serverip="10.201.0.12", password="wrong"),
                 dict(serverip="10.9.9.9")]
        for case in table:
            with self.subTest(**case):
                reply = self.ipcheck(**case)
                self.assertEqual(reply, "error")
                self.assertEqual(split5(reply, CODE_C)[1], "")


def secrets_rows(text):
    """Rows of a pppd secrets file read by pppd's word rules: quotes group,
    a backslash takes the next character as it is, # starts a comment."""
    rows = []
    for line in text.splitlines():
        words, word, quoted, escaped, started = [], "", False, False, False
        for ch in line:
            if escaped:
                word, escaped = word + ch, False
            elif ch == "\\":
                escaped = started = True
            elif ch == '"':
                quoted, started = not quoted, True
            elif ch == "#" and not quoted and not started:
                break
            elif ch in " \t" and not quoted:
                if started:
                    words.append(word)
                word, started = "", False
            else:
                word, started = word + ch, True
        if started:
            words.append(word)
        if words:
            rows.append(words)
    return rows


class IssuedSecretsTest(ServerTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.secrets = os.path.join(cls.tmp, "secrets")
        base = os.path.join(cls.tmp, "base")
        with open(base, "w") as f:
            f.write('"demo" * "demo123" *\n')
        cls.server.state.cfg.update(issuedsecrets=cls.secrets, secretsbase=base)

    def rows(self):
        self.assertEqual(os.stat(self.secrets).st_mode & 0o777, 0o600)
        with open(self.secrets) as f:
            return secrets_rows(f.read())

    def test_each_issued_credential_is_valid_on_its_line_only(self):
        self.ipcheck("10.201.1.22")
        self.ipcheck("10.201.0.22")  # code C: a name only, nothing to accept
        issued = self.state()["issued"][0]
        self.assertEqual(self.rows(), [["demo", "*", "demo123", "*"],
                                       ["osaka_demo", "10.201.1.22", issued["linkpass"], "*"]])
        self.control({"clearlinks": True})
        self.assertEqual(self.rows(), [["demo", "*", "demo123", "*"]])

    def test_quotes_and_backslashes_stay_inside_their_word(self):
        self.control({"lines": [{"name": "x", "lines": [
            {"name": "q", "addr": "10.201.9.9", "rate": "1%", "mark": "2", "l2tp": "1", "mode": "1",
             "ipcheck": "B", "linkuser": 'a"b\\c *', "linkpass": "p#w\\"}]}]})
        try:
            self.ipcheck("10.201.9.9")
            self.assertEqual(self.rows()[-1], ['a"b\\c *', "10.201.9.9", "p#w\\", "*"])
        finally:
            with open(os.path.join(HERE, "data", "lines.json"), encoding="utf-8") as f:
                self.control({"lines": json.load(f)["areas"]})


class ReportTest(ServerTest):
    def test_plain_report_lets_the_link_go_on(self):
        self.assertEqual(self.report("2026121494742" + "12345678"), "ok")
        link = self.state()["links"][0]
        self.assertEqual((link["xmitdata"], link["onlinetime"], link["reports"]),
                         ("4294967295", "5400000", 1))

    def test_account_states_give_their_codes(self):
        table = [("expired", EXPIRED), ("usedup", USEDUP), ("demo", "ok")]
        for user, reply in table:
            with self.subTest(user=user):
                self.assertEqual(self.report("u-" + user, user), reply)

    def test_too_many_links_is_overlimit(self):
        self.assertEqual(self.report("one", "single"), "ok")
        self.assertEqual(self.report("two", "single"), OVERLIMIT)
        self.report("one", "single", endpoint="stopcheck")
        self.assertEqual(self.report("three", "single"), "ok")

    def test_configured_answer_from_a_given_report_on(self):
        self.control({"accounts": [{"user": "demo", "statusanswer": "expired", "statusafter": 2}]})
        try:
            self.assertEqual(self.report("x"), "ok")
            self.assertEqual(self.report("x"), EXPIRED)
        finally:
            self.control({"accounts": [{"user": "demo", "statusanswer": "", "statusafter": None}]})

    def test_end_of_link_report(self):
        self.report("z")
        self.assertEqual(self.report("z", endpoint="stopcheck"), "ok")
        self.assertTrue(self.state()["links"][0]["stopped"])


class AccountTest(ServerTest):
    def register(self, user, password, confirm=None, qq="12345"):
        fields = [("UserID", user), ("Upassword", password),
                  ("Upassword2", password if confirm is None else confirm),
                  ("User_True", ""), ("User_Mobile", ""), ("Email_Address", ""),
                  ("User_QQ", qq), ("User_Address", ""), ("usersid", "S-1-22-1-0"),
                  ("usermac", "02:00:00:00:00:01"), ("userpcname", "lab"),
                  ("userosname", "Debian GNU/Linux 12 (bookworm)")]
        return self.post(A + "user_self_new_saveqvrn73.php", fields)

    def test_registration_replies(self):
        table = [
            (("newuser1", "a+b c&=%密"), "ok"),
            (("newuser1", "another1"), "2"),
            (("NEWUSER1", "another1"), "2"),
            (("bad name", "abcdef"), "0"),
            (("newuser2", "abcde"), "0"),
            (("newuser2", "abcdef", "abcdeg"), "0"),
            (("newuser2", "abcdef", None, ""), "0"),
        ]
        for args, reply in table:
            with self.subTest(args=args):
                self.assertEqual(self.register(*args), reply)
        self.assertEqual(self.signin("newuser1", "a+b c&=%密"), "到期时间：%s"
                         % self.state()["accounts"][-1]["expires"])
        with open(os.path.join(self.tmp, "accounts.json"), encoding="utf-8") as f:
            saved = f.read()
        self.assertIn('"newuser1"', saved)
        self.assertNotIn("a+b c", saved)
        self.assertNotIn("demo123", saved)

    def test_registration_closed(self):
        self.control({"set": {"registration": False}})
        try:
            self.assertEqual(self.register("closed1", "abcdef"), "1")
        finally:
            self.control({"set": {"registration": True}})

    def test_change_password(self):
        self.assertEqual(self.register("changer", "first123"), "ok")
        path = A + "mypass_saveqvrn73.php"
        table = [
            (("changer", "wrong", "second123", "second123"), "1"),
            (("nobody", "first123", "second123", "second123"), "1"),
            (("changer", "first123", "short", "short"), "0"),
            (("changer", "first123", "second123", "second124"), "0"),
            (("changer", "first123", "second123", "second123"), "ok"),
        ]
        for (user, old, new, confirm), reply in table:
            with self.subTest(old=old, new=new):
                self.assertEqual(self.post(path, [("UserID", user), ("Upassword", old),
                                                  ("Upassword1", new), ("Upassword2", confirm)]),
                                 reply)
        self.assertEqual(self.signin("changer", "first123"), "error")
        self.assertNotEqual(self.signin("changer", "second123"), "error")
        self.assertEqual(self.ipcheck("10.201.0.21", "changer", "second123"), CODE_A)


    def test_set_answers_are_given_and_logged(self):
        path = A + "mypass_saveqvrn73.php"
        change = [("UserID", "demo"), ("Upassword", "demo123"), ("Upassword1", "second123"),
                  ("Upassword2", "second123")]
        table = [
            ("registeranswer", "1", lambda: self.register("forced1", "abcdef")),
            ("registeranswer", "2", lambda: self.register("forced2", "abcdef")),
            ("registeranswer", "0", lambda: self.register("forced3", "abcdef")),
            ("registeranswer", "ok\n", lambda: self.register("forced4", "abcdef")),
            ("passanswer", "0", lambda: self.post(path, change)),
            ("passanswer", "1", lambda: self.post(path, change)),
        ]
        for key, answer, request in table:
            with self.subTest(key=key, answer=answer):
                self.control({"set": {key: answer}})
                try:
                    self.assertEqual(request(), answer)
                finally:
                    self.control({"set": {key: ""}})
                entry = [e for e in self.log_entries() if e.get("endpoint") != "control"][-1]
                self.assertEqual((entry["reply"], entry.get("note")),
                                 (answer, "answer set by " + key))
        # Nothing was stored meanwhile: the names are free, the password kept.
        users = [a["user"] for a in self.state()["accounts"]]
        self.assertFalse(any(u.startswith("forced") for u in users))
        self.assertNotEqual(self.signin("demo", "demo123"), "error")


class PagesAndLogTest(ServerTest):
    def test_pages_are_utf8_html(self):
        table = [("maintop.htm", self.main), ("news.htm", self.main),
                 ("top.htm", self.banner), ("right.htm", self.banner)]
        for name, host in table:
            with self.subTest(page=name):
                text = self.get("/qvrnclient73/" + name, host).decode("utf-8")
                self.assertIn('<meta charset="utf-8">', text)
                self.assertTrue(any("\u4e00" <= c <= "\u9fff" for c in text))
        with self.assertRaises(urllib.error.HTTPError):
            self.get("/qvrnclient73/maintop.htm", self.banner)
        with self.assertRaises(urllib.error.HTTPError):
            self.get("/qvrnclient73/../data/accounts.json")

    def test_log_records_the_request_as_sent(self):
        self.signin("demo", "p+q r")
        entry = self.log_entries()[-1]
        self.assertEqual(entry["requestline"], "POST %susercheckqvrn73.php HTTP/1.0" % A)
        self.assertEqual(entry["body"], "UserID=demo&Upassword=p%2Bq%20r")
        self.assertEqual(entry["form"], [["UserID", "demo"], ["Upassword", "p+q r"]])
        self.assertEqual(entry["reply"], "error")
        self.assertEqual(entry["listener"], self.main)
        self.assertIn(["User-Agent", "Mozilla/3.0 (compatible; Indy Library)"], entry["headers"])
        self.get_text(A + "vpnlistqvrn73.php?viewstr=x&&viewuser=de%20mo")
        entry = self.log_entries()[-1]
        self.assertEqual((entry["query"], entry["queryfields"]),
                         ("viewstr=x&&viewuser=de%20mo", [["viewstr", "x"], ["viewuser", "de mo"]]))

    def test_faults(self):
        self.control({"faults": [
            {"path": A + "usercheckqvrn73.php", "action": "drop", "count": 1},
            {"path": A + "netcheckqvrn73.php", "action": "status:500"},
            {"path": A + "stopcheckqvrn73.php", "action": "delay:400"},
        ]})
        with self.assertRaises((http.client.HTTPException, ConnectionError)):
            self.signin("demo", "demo123")
        self.assertEqual(self.signin("demo", "demo123")[:3], "VIP")
        with self.assertRaises(urllib.error.HTTPError):
            self.get(A + "netcheckqvrn73.php")
        with self.assertRaises(OSError):  # a client read time-out
            self.post(A + "stopcheckqvrn73.php", [("uniqueid", "t")], timeout=0.1)


class SafeDefaultsTest(ServerTest):
    """A server started without --test-aids or --log-secrets."""

    overrides = {}

    def test_passwords_and_issued_credentials_are_masked_in_the_log(self):
        self.signin("demo", "p+q r")
        entry = self.log_entries()[-1]
        self.assertEqual(entry["body"], "UserID=demo&Upassword=***")
        self.assertEqual(entry["form"], [["UserID", "demo"], ["Upassword", "***"]])
        self.post(A + "mypass_saveqvrn73.php", [("UserID", "demo"), ("Upassword", "demo123"),
                                                 ("Upassword1", "x"), ("Upassword2", "y")])
        entry = self.log_entries()[-1]
        self.assertEqual([v for _, v in entry["form"]], ["demo", "***", "***", "***"])
        reply = self.ipcheck("10.201.0.12")
        self.assertIn(CODE_B, reply)
        entry = self.log_entries()[-1]
        self.assertEqual((entry["note"], entry["reply"]), ("B", "***"))
        with open(self.logpath, encoding="utf-8") as f:
            text = f.read()
        for secret in ("p+q r", "p%2Bq", "demo123", reply):
            self.assertNotIn(secret, text)

    def test_no_state_or_control_page(self):
        for path in ("/refserver/state", "/refserver/control"):
            with self.subTest(path=path):
                with self.assertRaises(urllib.error.HTTPError) as raised:
                    self.get(path)
                self.assertEqual(raised.exception.code, 404)
        req = urllib.request.Request("http://%s/refserver/control" % self.main,
                                     data=json.dumps({"set": {"redact": False}}).encode("utf-8"))
        with self.assertRaises(urllib.error.HTTPError):
            urllib.request.urlopen(req, timeout=5)
        self.assertTrue(self.server.state.cfg["redact"])


class RequestLogFileTest(unittest.TestCase):
    """The log is created 0600 and never through what another user could
    have planted at its path."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="refserver-log-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.path = os.path.join(self.tmp, "requests.log")

    def opened(self, path):
        fd = refserver.open_log(path)
        os.close(fd)

    def test_new_and_loose_logs_are_owner_only(self):
        old = os.umask(0)
        try:
            self.opened(self.path)
        finally:
            os.umask(old)
        self.assertEqual(os.stat(self.path).st_mode & 0o777, 0o600)
        os.chmod(self.path, 0o644)
        self.opened(self.path)
        self.assertEqual(os.stat(self.path).st_mode & 0o777, 0o600)

    def test_planted_paths_are_refused(self):
        target = os.path.join(self.tmp, "target")
        with open(target, "w") as f:
            f.write("keep\n")

        def symlink():
            os.symlink(target, self.path)

        def dangling_symlink():
            os.symlink(os.path.join(self.tmp, "nothing"), self.path)

        def hard_link():
            os.link(target, self.path)

        def fifo():
            os.mkfifo(self.path)

        def directory():
            os.mkdir(self.path)

        def other_owner():
            if os.geteuid() != 0:
                self.skipTest("needs root to give a file away")
            with open(self.path, "w"):
                pass
            os.chown(self.path, 65534, 65534)

        for name, plant in [("symlink", symlink), ("dangling symlink", dangling_symlink),
                            ("hard link", hard_link), ("fifo", fifo), ("directory", directory),
                            ("other owner", other_owner)]:
            with self.subTest(plant=name):
                plant()
                try:
                    with self.assertRaises((ValueError, OSError)):
                        self.opened(self.path)
                    with open(target) as f:
                        self.assertEqual(f.read(), "keep\n")
                    self.assertFalse(os.path.exists(os.path.join(self.tmp, "nothing")))
                finally:
                    if os.path.isdir(self.path) and not os.path.islink(self.path):
                        os.rmdir(self.path)
                    else:
                        os.unlink(self.path)

    def test_a_planted_log_stops_the_server(self):
        os.symlink(os.path.join(self.tmp, "elsewhere"), self.path)
        cfg = refserver.merge_config(refserver.DEFAULTS, {
            "listen": [{"address": "127.0.0.1:0", "roles": ["discovery"]}], "log": self.path})
        with self.assertRaises(ValueError):
            refserver.RefServer(cfg)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "elsewhere")))

    def test_character_devices_are_fine(self):
        self.opened(os.devnull)


class CommandLineTest(unittest.TestCase):
    def test_starts_serves_and_stops(self):
        tmp = tempfile.mkdtemp(prefix="refserver-cli-")
        ini = os.path.join(tmp, "qorvane.conf")
        with open(ini, "w", encoding="utf-8") as f:
            f.write("[refserver]\nmanagementhost=auto\nversion=7.4\n"
                    "[agreed]\nviewstrcut=5\n[decoding]\nlinewidths=\"2,2\"\n")
        proc = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "refserver.py"), "--config", ini,
             "--listen", "127.0.0.1:0", "--log", "none", "--set", "updateflag=2",
             "--set", "versionextra=0.10"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            out = queue.Queue()
            threading.Thread(target=lambda: [out.put(l.strip()) for l in proc.stdout],
                             daemon=True).start()
            lines = []
            while not lines or lines[-1] != "refserver: ready":
                try:
                    lines.append(out.get(timeout=10))
                except queue.Empty:
                    self.fail("server did not start: %s" % lines)
            address = lines[0].split()[3]
            with urllib.request.urlopen("http://%s%snetcheckqvrn73.php" % (address, A), timeout=5) as r:
                fields = split5(r.read().decode("gbk"), "|")
            self.assertEqual((fields[1], fields[2]), ("7.4-2-0.10-218000", address))
            vs = viewstr("demo", "demo123", 5)
            with urllib.request.urlopen("http://%s%svpnlistqvrn73.php?viewstr=%s&&viewuser=demo"
                                        % (address, A, vs), timeout=5) as r:
                sections = parse_ini(r.read().decode("gbk"))
            value = dict(sections[0][1])["本机测试 LO"]
            self.assertEqual(decodeline(split5(value, ",")[0], (2, 2)), "127.0.0.1")
            with self.assertRaises(urllib.error.HTTPError):
                urllib.request.urlopen("http://%s/refserver/state" % address, timeout=5)
        finally:
            proc.terminate()
            self.assertEqual(proc.wait(10), 0)
            proc.stdout.close()
            proc.stderr.close()
            shutil.rmtree(tmp)

    def start(self, *args):
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "refserver.py"),
                                 "--listen", "127.0.0.1:0"] + list(args),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(proc.stderr.close)
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.wait, 10)
        self.addCleanup(proc.terminate)
        lines = []
        while not lines or lines[-1] != "refserver: ready":
            line = proc.stdout.readline()
            if not line:
                self.fail("server did not start: %s %s" % (lines, proc.stderr.read()))
            lines.append(line.strip())
        return lines

    def test_default_log_is_private_and_flags_turn_on_the_aids(self):
        for flags in ([], ["--test-aids", "--log-secrets"]):
            with self.subTest(flags=flags):
                lines = self.start(*flags)
                address = lines[0].split()[3]
                log = lines[-2].rpartition(", log ")[2]
                directory = os.path.dirname(log)
                self.addCleanup(shutil.rmtree, directory)
                self.assertEqual(os.stat(directory).st_mode & 0o777, 0o700)
                self.assertEqual(os.stat(log).st_mode & 0o777, 0o600)
                body = form_body([("UserID", "demo"), ("Upassword", "demo123")])
                req = urllib.request.Request("http://%s%susercheckqvrn73.php" % (address, A),
                                             data=body, headers={
                                                 "Content-Type": "application/x-www-form-urlencoded"})
                urllib.request.urlopen(req, timeout=5).read()
                state = "http://%s/refserver/state" % address
                if flags:
                    with urllib.request.urlopen(state, timeout=5) as r:
                        self.assertIn("issued", json.loads(r.read().decode("utf-8")))
                else:
                    with self.assertRaises(urllib.error.HTTPError):
                        urllib.request.urlopen(state, timeout=5)
                with open(log, encoding="utf-8") as f:
                    self.assertEqual("demo123" in f.read(), bool(flags))

    def test_default_listeners_are_loopback(self):
        for spec in refserver.DEFAULTS["listen"]:
            self.assertTrue(spec["address"].startswith("127."))


if __name__ == "__main__":
    unittest.main(verbosity=1)
