#!/usr/bin/env python3
"""Reference management server of the Qorvane service.

A small stand-in for the service's management host: node discovery, sign-in,
the line list, the pre-connect check, status and end-of-link reports, the two
account requests and the web pages the client shows. It listens on several
host:port pairs at once, keeps accounts and lines from small data files, and
appends every request it receives to a JSON-lines log that tests read.

Python 3 standard library only. See README.md beside this file.
"""

import argparse
import base64
import configparser
import copy
import datetime
import hashlib
import json
import os
import secrets
import signal
import socket
import stat
import string
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))

ROLES = ("discovery", "management", "banner")

DEFAULTS = {
    # Where it listens and what each address serves. Loopback only unless
    # the configuration says otherwise.
    "listen": [
        {"address": "127.0.0.1:8006", "roles": ["discovery", "management", "banner"]},
        {"address": "127.0.0.1:8005", "roles": ["discovery", "management"]},
    ],
    # Discovery reply.
    "managementhost": "auto",  # field 3; "auto": the first management listener as bound
    "clientip": "",  # field 1, first piece; empty: the peer address as seen here
    "bypassip": "",  # field 1, second piece; empty: the host of field 3
    "version": "7.3",
    "updateflag": "1",
    "versionextra": "0",
    "reportinterval": 218000,
    "downloadurl": "http://127.0.0.1:8006/qvrnclient73/download.htm",
    "discoveryfield5": "qvrn73",
    "discoveryreply": "",  # non-empty: sent instead of the built reply
    # Data.
    "accounts": os.path.join(HERE, "data", "accounts.json"),
    "lines": os.path.join(HERE, "data", "lines.json"),
    "pages": os.path.join(HERE, "pages"),
    "writeback": False,
    # Accounts.
    "registration": True,
    # Test aids: a non-empty text is the answer to every registration or
    # change of password ("1", "2", "0", or anything else), after the form
    # is read and logged; nothing is stored then.
    "registeranswer": "",
    "passanswer": "",
    "newaccountdays": 30,
    "newaccountmaxonline": 1,
    # Status reports.
    "statuscodes": True,  # work out overlimit / expired / used-up answers
    "statusanswer": "",  # "", "overlimit", "expired", "usedup", "none"
    "statusafter": 1,  # answer a code from this report of a link on
    "linktimeout": 0,  # ms without a report before a link no longer counts; 0: 2 x interval + 30 s
    # Pre-connect check.
    "defaultipcheck": "B",
    "linksecret": "qorvane-lab",
    # A pppd secrets file rewritten with every issued link credential, so
    # line servers accept what this server handed out ("" = none); the
    # text of secretsbase goes in front of them.
    "issuedsecrets": "",
    "secretsbase": "",
    # Request log: "" puts it in a private directory made at start; secrets
    # are masked unless redact is turned off (--log-secrets).
    "log": "",
    "redact": True,
    # Test aids: faults, and the state and control pages (only with
    # --test-aids: the state page lists the issued link passwords).
    "faults": [],
    "control": False,
    "server": {"codepage": "GBK"},
    "agreed": {
        "userhashword": "qvrn",
        "passhashword": "zovor",
        "viewstrcut": 9,
        "checkword1": "qorvane",
        "checkword2": "gamenet",
        "checkcodedigits": "738",
        "codea": "18a5780741474b8479abf6009561a98c",
        "codeb": "cd2435b49583fd5d50bbac17da4a668e",
        "codec": "30e750d8423f072f7ba22f996b0f329a",
        "overlimitcode": "4fc1609217a824f809afb5bd4173cd5f",
        "expiredcode": "f26a6b0dae083b8396a5c399b760196f",
        "usedupcode": "ae1fe0280be4780eb0f681dacdef9dec",
    },
    "decoding": {
        "linewidths": [3, 5, 4],
        "passwidthsbefore": [2, 6],
        "passdropped": 3,
        "passwidthsafter": [5, 3],
    },
}

INT_KEYS = {"reportinterval", "newaccountdays", "newaccountmaxonline", "statusafter", "linktimeout"}
BOOL_KEYS = {"writeback", "registration", "statuscodes", "redact", "control"}
LIST_INT_KEYS = {"linewidths", "passwidthsbefore", "passwidthsafter"}
PATH_KEYS = {"accounts", "lines", "pages", "log", "issuedsecrets", "secretsbase"}

P = "/sysadmin/useradmin/"
# path -> (role, method, action, language)
ENDPOINTS = {
    P + "netcheckqvrn73.php": ("discovery", "GET", "discovery", "zh"),
    P + "usercheckqvrn73.php": ("management", "POST", "signin", "zh"),
    P + "usercheckqvrn73_en.php": ("management", "POST", "signin", "en"),
    P + "usercheckqvrn73_tw.php": ("management", "POST", "signin", "tw"),
    P + "vpnlistqvrn73.php": ("management", "GET", "linelist", "zh"),
    P + "vpnlistqvrn73_en.php": ("management", "GET", "linelist", "en"),
    P + "vpnlistqvrn73_tw.php": ("management", "GET", "linelist", "tw"),
    P + "flushvpnlistqvrn73.php": ("management", "GET", "linelist", "zh"),
    P + "flushvpnlistqvrn73_en.php": ("management", "GET", "linelist", "en"),
    P + "flushvpnlistqvrn73_tw.php": ("management", "GET", "linelist", "tw"),
    P + "ipcheckqvrn73.php": ("management", "POST", "ipcheck", "zh"),
    P + "statuscheckqvrn73.php": ("management", "POST", "statuscheck", "zh"),
    P + "stopcheckqvrn73.php": ("management", "POST", "stopcheck", "zh"),
    P + "user_self_new_saveqvrn73.php": ("management", "POST", "register", "zh"),
    P + "mypass_saveqvrn73.php": ("management", "POST", "changepass", "zh"),
    "/qvrnclient73/maintop.htm": ("management", "GET", "page", "maintop.htm"),
    "/qvrnclient73/news.htm": ("management", "GET", "page", "news.htm"),
    "/qvrnclient73/top.htm": ("banner", "GET", "page", "top.htm"),
    "/qvrnclient73/right.htm": ("banner", "GET", "page", "right.htm"),
    "/qvrnclient73/download.htm": ("banner", "GET", "page", "download.htm"),
}
CONTROL_STATE = "/refserver/state"
CONTROL_SET = "/refserver/control"

SECRET_FIELDS = {"Upassword", "Upassword1", "Upassword2"}


# ---------------------------------------------------------------- check values


def md5hex(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


class Agreed:
    """The values shared with the client, read from the configuration."""

    def __init__(self, cfg):
        a = cfg["agreed"]
        d = cfg["decoding"]
        self.userhashword = str(a["userhashword"])
        self.passhashword = str(a["passhashword"])
        self.viewstrcut = int(a["viewstrcut"])
        self.checkword1 = str(a["checkword1"])
        self.checkword2 = str(a["checkword2"])
        self.checkcodedigits = str(a["checkcodedigits"])
        self.codea = str(a["codea"])
        self.codeb = str(a["codeb"])
        self.codec = str(a["codec"])
        self.overlimitcode = str(a["overlimitcode"])
        self.expiredcode = str(a["expiredcode"])
        self.usedupcode = str(a["usedupcode"])
        self.linewidths = [int(w) for w in d["linewidths"]]
        self.passwidthsbefore = [int(w) for w in d["passwidthsbefore"]]
        self.passdropped = int(d["passdropped"])
        self.passwidthsafter = [int(w) for w in d["passwidthsafter"]]

    def userhash(self, user):
        return md5hex(md5hex(user) + self.userhashword)

    def passhash_from_md5(self, passmd5):
        return md5hex(passmd5 + self.passhashword)

    def viewstr_from_md5(self, userpassmd5):
        tail = md5hex(userpassmd5)[max(self.viewstrcut - 1, 0):]
        return md5hex(tail)[:8]

    def checkcode(self, user, passmd5):
        key1 = md5hex(self.userhash(user) + self.passhash_from_md5(passmd5) + self.checkword1)
        key2 = md5hex(key1 + self.checkword2)
        return md5hex(key1 + self.checkcodedigits + key2)


# ---------------------------------------------------------------- encoders
#
# The client undoes each pass by exchanging the first two blocks of `width`
# characters and Base64-decoding the whole text. The server walks the passes
# backwards: Base64-encode, then undo the exchange.


def b64(data):
    return base64.b64encode(data).decode("ascii")


def unswap(text, width):
    k = min(width, max(0, len(text) - width))
    return text[k : k + width] + text[:k] + text[k + width :]


def _passes(data, widths):
    """Encodes bytes through the passes that the client runs in `widths` order."""
    for w in reversed(widths):
        data = unswap(b64(data), w).encode("ascii")
    return data


def encodeline(address, agreed):
    return _passes(address.encode("utf-8"), agreed.linewidths).decode("latin-1")


def encodeuser(name):
    return b64(b64(name.encode("utf-8")).encode("ascii"))


def encodepass(password, agreed, filler=None):
    data = _passes(password.encode("utf-8"), agreed.passwidthsafter)
    if filler is None:
        filler = "".join(secrets.choice(string.ascii_letters) for _ in range(agreed.passdropped))
    data = filler.encode("ascii") + data
    data = _passes(data, agreed.passwidthsbefore)
    for _ in range(4):
        data = b64(data).encode("ascii")
    return data.decode("ascii")


# ---------------------------------------------------------------- form decoding


def decode_pairs(raw):
    """Splits "a=b&c=d" into ordered (name, value) pairs.

    Percent escapes are read as UTF-8; "+" stays "+" (the client escapes a
    real plus as %2B and never writes a blank as "+"). Empty pieces, such as
    the one between a doubled "&&", are skipped.
    """
    pairs = []
    for piece in raw.split("&"):
        if not piece:
            continue
        name, _, value = piece.partition("=")
        pairs.append(
            (
                urllib.parse.unquote(name, encoding="utf-8", errors="replace"),
                urllib.parse.unquote(value, encoding="utf-8", errors="replace"),
            )
        )
    return pairs


def body_text(body, codepage):
    try:
        return body.decode("utf-8")
    except UnicodeDecodeError:
        return body.decode(codepage, errors="replace")


# ---------------------------------------------------------------- configuration


def _default_of(key):
    if key in DEFAULTS:
        return DEFAULTS[key]
    for group in ("agreed", "decoding", "server"):
        if key in DEFAULTS[group]:
            return DEFAULTS[group][key]
    return None


def _coerce(key, value):
    """Gives a value read from INI text, JSON or the command line the type
    of the key's default ("7.40" stays a text, "60000" becomes a number)."""
    if key in LIST_INT_KEYS:
        if isinstance(value, str):
            return [int(p) for p in value.replace(" ", "").split(",") if p]
        return [int(p) for p in value]
    if key in INT_KEYS or key in ("viewstrcut", "passdropped"):
        return int(value)
    if key in BOOL_KEYS:
        if isinstance(value, str):
            return value.strip().lower() in ("1", "true", "yes", "on")
        return bool(value)
    if isinstance(_default_of(key), str) and isinstance(value, (int, float)):
        return str(value)
    return value


def parse_listen(text):
    """ "host:port" or "host:port=role,role" (roles: all when left out)."""
    address, _, roles = text.strip().partition("=")
    roles = [r.strip() for r in roles.replace("+", ",").split(",") if r.strip()] or list(ROLES)
    for r in roles:
        if r not in ROLES:
            raise ValueError("unknown role %r in %r" % (r, text))
    split_hostport(address)
    return {"address": address.strip(), "roles": roles}


def split_hostport(address):
    host, sep, port = address.rpartition(":")
    if not sep or not host:
        raise ValueError("address %r is not host:port" % address)
    return host, int(port)


def _unquote_ini(value):
    value = value.strip()
    if len(value) >= 2 and value[0] == value[-1] == '"':
        value = value[1:-1]
    return value


def read_config_file(path):
    """Reads a JSON file, or an INI file whose [refserver] group holds the
    top-level keys and whose [agreed], [decoding] and [server] groups are the
    client's own (so the client's configuration file can be read as it is)."""
    with open(path, "rb") as f:
        raw = f.read().decode("utf-8-sig")
    base = os.path.dirname(os.path.abspath(path))
    if raw.lstrip().startswith("{"):
        cfg = json.loads(raw)
    else:
        ini = configparser.ConfigParser(interpolation=None, strict=False)
        ini.optionxform = str
        ini.read_string(raw)
        cfg = {}
        for section in ini.sections():
            items = {k: _unquote_ini(v) for k, v in ini.items(section)}
            if section in ("refserver", "General"):
                for k, v in items.items():
                    if k == "listen":
                        cfg["listen"] = [parse_listen(p) for p in v.split(";") if p.strip()]
                    else:
                        cfg[k] = v
            elif section in ("agreed", "decoding", "server"):
                cfg[section] = items
    # Relative data paths are taken from the configuration file's folder.
    for key in PATH_KEYS:
        v = cfg.get(key)
        if isinstance(v, str) and v not in ("", "-", "none") and not os.path.isabs(v):
            cfg[key] = os.path.join(base, v)
    return cfg


def merge_config(base, extra):
    out = copy.deepcopy(base)
    for key, value in extra.items():
        if isinstance(value, dict) and isinstance(out.get(key), dict):
            for k, v in value.items():
                out[key][k] = _coerce(k, v)
        else:
            out[key] = _coerce(key, value)
    return out


def set_dotted(cfg, dotted, value):
    key = dotted.split(".", 1)[-1]
    if not isinstance(_default_of(key), str):
        try:
            value = json.loads(value)
        except (ValueError, TypeError):
            pass
    if "." in dotted:
        group, key = dotted.split(".", 1)
        cfg.setdefault(group, {})[key] = _coerce(key, value)
    else:
        cfg[dotted] = _coerce(dotted, value)


# ---------------------------------------------------------------- data


def today():
    return datetime.date.today()


class Account:
    def __init__(self, d):
        self.user = str(d["user"])
        if "password" in d:
            self.set_password(str(d["password"]))
        else:
            self.passmd5 = str(d["passmd5"])
            self.userpassmd5 = str(d["userpassmd5"])
        self.expires = str(d.get("expires", "2099-12-31"))
        self.maxonline = int(d.get("maxonline", 0))
        self.usedup = bool(d.get("usedup", False))
        self.statusanswer = str(d.get("statusanswer", ""))
        self.statusafter = d.get("statusafter")
        self.info = dict(d.get("info", {}))
        self.contact = dict(d.get("contact", {}))

    def set_password(self, password):
        self.passmd5 = md5hex(password)
        self.userpassmd5 = md5hex(self.user + password)

    def password_is(self, password):
        return md5hex(password) == self.passmd5 and md5hex(self.user + password) == self.userpassmd5

    def expired(self):
        try:
            return datetime.date.fromisoformat(self.expires) < today()
        except ValueError:
            return False

    def reply(self, lang):
        if lang in self.info:
            return self.info[lang]
        if "zh" in self.info:
            return self.info["zh"]
        return {
            "en": "Expires: %s" % self.expires,
            "tw": "到期時間：%s" % self.expires,
        }.get(lang, "到期时间：%s" % self.expires)

    def to_json(self):
        # Written back in hashed form only: the server never needs the
        # password itself, just the two digests its check values start from.
        d = {
            "user": self.user,
            "passmd5": self.passmd5,
            "userpassmd5": self.userpassmd5,
            "expires": self.expires,
            "maxonline": self.maxonline,
        }
        if self.usedup:
            d["usedup"] = True
        if self.statusanswer:
            d["statusanswer"] = self.statusanswer
        if self.statusafter is not None:
            d["statusafter"] = self.statusafter
        if self.info:
            d["info"] = self.info
        if self.contact:
            d["contact"] = self.contact
        return d

    def public(self):
        d = self.to_json()
        del d["passmd5"], d["userpassmd5"]
        return d


def load_accounts(path):
    with open(path, "rb") as f:
        data = json.loads(f.read().decode("utf-8-sig"))
    items = data["accounts"] if isinstance(data, dict) else data
    return [Account(d) for d in items]


class Catalogue:
    """Areas and lines from the lines file; re-read when the file changes so
    a test can publish a new list between sign-in and refresh."""

    def __init__(self, path):
        self.path = path
        self.mtime = None
        self.areas = []
        self.reload()

    def reload(self):
        if self.path is None:
            return
        try:
            mtime = os.stat(self.path).st_mtime_ns
            if mtime == self.mtime:
                return
            with open(self.path, "rb") as f:
                data = json.loads(f.read().decode("utf-8-sig"))
        except (OSError, ValueError):
            if self.mtime is None:
                raise  # at start a broken file is an error; later the last good list stays
            return
        self.areas = data["areas"] if isinstance(data, dict) else data
        self.mtime = mtime

    def replace(self, areas):
        self.areas = areas
        self.path = None

    def lines(self):
        for area in self.areas:
            for line in area.get("lines", []):
                yield area, line

    def find(self, address):
        for _, line in self.lines():
            if line.get("addr") == address:
                return line
        return None

    @staticmethod
    def named(item, lang):
        if lang != "zh" and ("name_" + lang) in item:
            return item["name_" + lang]
        return item.get("name", "")

    def document(self, lang, agreed):
        out = ["; Qorvane line list"]
        for area in self.areas:
            out.append("[%s]" % self.named(area, lang))
            for line in area.get("lines", []):
                if "value" in line:  # a raw value, written as it is
                    value = line["value"]
                else:
                    modekey = line.get("modekey_" + lang, line.get("modekey", ""))
                    value = "%s,%s,%s,%s|%s,%s" % (
                        encodeline(line["addr"], agreed),
                        line.get("rate", "100%"),
                        line.get("mark", "1"),
                        line.get("l2tp", "1"),
                        line.get("mode", "1"),
                        modekey,
                    )
                out.append("%s=%s" % (self.named(line, lang), value))
        return "\r\n".join(out) + "\r\n"


# ---------------------------------------------------------------- server state


def open_log(path):
    """Opens the request log for appending, mode 0600, and refuses what
    another user could have planted at the path: a symbolic link, a hard link,
    a file of another owner, or anything but a regular file or a character
    device (/dev/null)."""
    flags = os.O_WRONLY | os.O_APPEND | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC | os.O_NONBLOCK
    try:
        fd = os.open(path, flags, 0o600)
    except OSError as e:
        if os.path.islink(path):
            raise ValueError("request log %s is a symbolic link; refused" % path) from e
        raise
    try:
        st = os.fstat(fd)
        if stat.S_ISREG(st.st_mode):
            if st.st_uid != os.geteuid():
                raise ValueError("request log %s belongs to another user; refused" % path)
            if st.st_nlink != 1:
                raise ValueError("request log %s has other names (hard links); refused" % path)
            if st.st_mode & 0o077:
                os.fchmod(fd, 0o600)
        elif not stat.S_ISCHR(st.st_mode):
            raise ValueError("request log %s is no regular file; refused" % path)
        os.set_blocking(fd, True)
        return fd
    except BaseException:
        os.close(fd)
        raise


class State:
    def __init__(self, cfg):
        self.lock = threading.RLock()
        self.cfg = cfg
        self.agreed = Agreed(cfg)
        self.accounts = load_accounts(cfg["accounts"])
        self.catalogue = Catalogue(cfg["lines"])
        self.links = {}  # uniqueid -> link record
        self.issued = []  # per-link credentials handed out
        self.faults = [dict(f) for f in cfg.get("faults", [])]
        self.listeners = []  # (address, roles) as bound
        self.logfile = None
        self.loglock = threading.Lock()
        log = cfg.get("log")
        if log == "-":
            self.logfile = sys.stdout
        elif log != "none":
            if not log:
                log = os.path.join(tempfile.mkdtemp(prefix="qorvane-refserver-"), "requests.log")
                cfg["log"] = log
            self.logfile = os.fdopen(open_log(log), "a", encoding="utf-8")

    # -- accounts

    def account(self, user):
        for a in self.accounts:
            if a.user == user:
                return a
        return None

    def account_any_case(self, user):
        for a in self.accounts:
            if a.user.lower() == user.lower():
                return a
        return None

    def authenticate(self, user, password):
        a = self.account(user)
        if a is not None and a.password_is(password):
            return a
        return None

    def save_accounts(self):
        if not self.cfg.get("writeback"):
            return
        path = self.cfg["accounts"]
        data = {"accounts": [a.to_json() for a in self.accounts]}
        fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".accounts.")
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False, indent=2)
            f.write("\n")
        os.replace(tmp, path)

    # -- links

    def link_timeout_ms(self):
        t = int(self.cfg.get("linktimeout") or 0)
        return t if t > 0 else 2 * int(self.cfg["reportinterval"]) + 30000

    def live_links(self, user):
        now = time.time()
        limit = self.link_timeout_ms() / 1000.0
        return [
            l
            for l in self.links.values()
            if l["username"] == user and not l["ended"] and now - l["last"] <= limit
        ]

    # -- log

    def log(self, entry):
        if self.logfile is None:
            return
        line = json.dumps(entry, ensure_ascii=False)
        with self.loglock:
            self.logfile.write(line + "\n")
            self.logfile.flush()

    def public(self):
        return {
            "listeners": [{"address": a, "roles": r} for a, r in self.listeners],
            "managementhost": management_host(self),
            "accounts": [a.public() for a in self.accounts],
            "links": list(self.links.values()),
            "issued": self.issued,
            "faults": self.faults,
        }


def management_host(state):
    mh = state.cfg["managementhost"]
    if mh != "auto":
        return mh
    for address, roles in state.listeners:
        if "management" in roles:
            return address
    return "127.0.0.1:8006"


# ---------------------------------------------------------------- protocol


class Reply:
    def __init__(self, text="", status=200, ctype=None, body=None, drop=False, note=None):
        self.text = text
        self.status = status
        self.ctype = ctype
        self.body = body  # bytes sent as they are (pages)
        self.drop = drop
        self.note = note


def do_discovery(state, req):
    cfg = state.cfg
    if cfg.get("discoveryreply"):
        return Reply(cfg["discoveryreply"])
    mh = management_host(state)
    clientip = cfg.get("clientip") or req.peer
    bypass = cfg.get("bypassip") or mh.rpartition(":")[0]
    version = "%s-%s-%s-%s" % (
        cfg["version"],
        cfg["updateflag"],
        cfg["versionextra"],
        cfg["reportinterval"],
    )
    fields = [
        "%s-%s" % (clientip, bypass),
        version,
        mh,
        "(%s)" % cfg["downloadurl"],
        str(cfg["discoveryfield5"]),
    ]
    return Reply("|".join(fields))


def do_signin(state, req):
    form = dict(req.form)
    a = state.authenticate(form.get("UserID", ""), form.get("Upassword", ""))
    if a is None:
        return Reply("error")
    return Reply(a.reply(req.lang))


def do_linelist(state, req):
    q = dict(req.query)
    a = state.account(q.get("viewuser", ""))
    if a is None or q.get("viewstr", "") != state.agreed.viewstr_from_md5(a.userpassmd5):
        return Reply("error")
    state.catalogue.reload()
    return Reply(state.catalogue.document(req.lang, state.agreed))


def _template(text, a, line, secret):
    h = md5hex(secret + a.user + line["addr"])[:12]
    return (
        text.replace("{user}", a.user)
        .replace("{mark}", str(line.get("mark", "")))
        .replace("{addr}", line["addr"])
        .replace("{hash}", h)
        .replace("{rand}", secrets.token_hex(6))
    )


def secrets_word(text):
    """One quoted word of a pppd secrets file; a name or password can neither
    end the word nor start another line or field."""
    if any(ord(ch) < 0x20 or ord(ch) == 0x7F for ch in text):
        raise ValueError("control character in a secrets word")
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def write_issued_secrets(state):
    """Rewrites the issued-credentials secrets file in one step: the base
    text, then per issued B credential `user line-address password *`."""
    path = state.cfg.get("issuedsecrets")
    if not path:
        return
    base = ""
    if state.cfg.get("secretsbase"):
        with open(state.cfg["secretsbase"], encoding="utf-8") as f:
            base = f.read()
        if base and not base.endswith("\n"):
            base += "\n"
    rows = ["# Issued by the pre-connect check; valid on the named line only."]
    for item in state.issued:
        if item.get("linkpass") is None:
            continue
        try:
            rows.append("%s\t%s\t%s\t*" % (secrets_word(item["linkuser"]), item["serverip"],
                                            secrets_word(item["linkpass"])))
        except ValueError:
            continue
    tmp = "%s.%d.tmp" % (path, os.getpid())
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(base + "\n".join(rows) + "\n")
    os.replace(tmp, path)


def do_ipcheck(state, req):
    form = dict(req.form)
    ag = state.agreed
    a = state.authenticate(form.get("username", ""), form.get("Upassword", ""))
    if a is None:
        return Reply("error", note="bad account")
    if form.get("checkcode", "") != ag.checkcode(a.user, a.passmd5):
        return Reply("error", note="bad checkcode")
    state.catalogue.reload()
    line = state.catalogue.find(form.get("serverip", ""))
    if line is None:
        return Reply("error", note="unknown line")
    mode = str(line.get("ipcheck", state.cfg["defaultipcheck"])).upper()
    secret = state.cfg["linksecret"]
    if mode == "A":
        return Reply(ag.codea, note="A")
    if mode == "C":
        name = _template(line.get("linkuser", "alias_{user}"), a, line, secret)
        state.issued.append(
            {"time": now_text(), "user": a.user, "serverip": line["addr"], "mode": "C",
             "linkuser": name, "linkpass": None}
        )
        return Reply("1" + ag.codec + encodeuser(name), note="C")
    name = _template(line.get("linkuser", "link_{user}_{mark}"), a, line, secret)
    password = _template(line.get("linkpass", "{hash}"), a, line, secret)
    state.issued.append(
        {"time": now_text(), "user": a.user, "serverip": line["addr"], "mode": "B",
         "linkuser": name, "linkpass": password}
    )
    write_issued_secrets(state)
    return Reply(encodeuser(name) + ag.codeb + encodepass(password, ag), note="B")


def _status_code(state, a, link):
    ag = state.agreed
    codes = {"overlimit": ag.overlimitcode, "expired": ag.expiredcode, "usedup": ag.usedupcode}
    after = a.statusafter if a.statusafter is not None else state.cfg["statusafter"]
    if link["reports"] < int(after):
        return None
    answer = a.statusanswer or state.cfg.get("statusanswer", "")
    if answer:
        return codes.get(answer)
    if not state.cfg.get("statuscodes"):
        return None
    if a.maxonline > 0 and len(state.live_links(a.user)) > a.maxonline:
        return ag.overlimitcode
    if a.expired():
        return ag.expiredcode
    if a.usedup:
        return ag.usedupcode
    return None


def _link(state, form):
    uid = form.get("uniqueid", "")
    link = state.links.get(uid)
    if link is None:
        link = {"uniqueid": uid, "username": form.get("username", ""), "reports": 0,
                "first": time.time(), "ended": False}
        state.links[uid] = link
    link["last"] = time.time()
    for k in ("serverip", "userpeerip", "clientip", "xmitdata", "recvdata", "onlinetime"):
        if k in form:
            link[k] = form[k]
    return link


def do_statuscheck(state, req):
    form = dict(req.form)
    a = state.account(form.get("username", ""))
    if a is None:
        return Reply("error")
    link = _link(state, form)
    link["reports"] += 1
    code = _status_code(state, a, link)
    if code is None:
        return Reply("ok")
    link["ended"] = True  # the client drops the link on any of the codes
    link["answer"] = code
    return Reply(code)


def do_stopcheck(state, req):
    form = dict(req.form)
    link = _link(state, form)
    link["ended"] = True
    link["stopped"] = True
    return Reply("ok")


def _alnum(text):
    return text != "" and all(c in string.ascii_letters + string.digits for c in text)


def forced_answer(state, key):
    answer = state.cfg.get(key, "")
    if answer == "":
        return None
    return Reply(answer, note="answer set by %s" % key)


def do_register(state, req):
    form = dict(req.form)
    forced = forced_answer(state, "registeranswer")
    if forced is not None:
        return forced
    if not state.cfg.get("registration"):
        return Reply("1")
    user = form.get("UserID", "")
    password = form.get("Upassword", "")
    contact_keys = ("User_True", "User_Mobile", "Email_Address", "User_QQ", "User_Address")
    contact = {k: form.get(k, "") for k in contact_keys if form.get(k, "")}
    if not _alnum(user):
        return Reply("0", note="bad user name")
    if state.account_any_case(user) is not None:
        return Reply("2")
    if len(password) < 6 or password != form.get("Upassword2", "") or not contact:
        return Reply("0", note="bad fields")
    expires = today() + datetime.timedelta(days=int(state.cfg["newaccountdays"]))
    for k in ("usersid", "usermac", "userpcname", "userosname"):
        if form.get(k):
            contact[k] = form[k]
    a = Account({"user": user, "password": password, "expires": expires.isoformat(),
                 "maxonline": state.cfg["newaccountmaxonline"], "contact": contact})
    state.accounts.append(a)
    state.save_accounts()
    return Reply("ok")


def do_changepass(state, req):
    form = dict(req.form)
    forced = forced_answer(state, "passanswer")
    if forced is not None:
        return forced
    a = state.authenticate(form.get("UserID", ""), form.get("Upassword", ""))
    if a is None:
        return Reply("1")
    new = form.get("Upassword1", "")
    if len(new) < 6 or new != form.get("Upassword2", ""):
        return Reply("0", note="bad new password")
    a.set_password(new)
    state.save_accounts()
    return Reply("ok")


def do_page(state, req):
    name = req.lang  # the page's file name, from the fixed table above
    path = os.path.join(state.cfg["pages"], name)
    try:
        with open(path, "rb") as f:
            body = f.read()
    except OSError:
        return Reply("not found", status=404)
    return Reply("<%s, %d bytes>" % (name, len(body)), ctype="text/html; charset=utf-8", body=body)


ACTIONS = {
    "discovery": do_discovery,
    "signin": do_signin,
    "linelist": do_linelist,
    "ipcheck": do_ipcheck,
    "statuscheck": do_statuscheck,
    "stopcheck": do_stopcheck,
    "register": do_register,
    "changepass": do_changepass,
    "page": do_page,
}


def do_control(state, req):
    """Test aid: replace faults, set top-level keys, change account fields."""
    try:
        cmd = json.loads(req.body.decode("utf-8") or "{}")
    except ValueError:
        return Reply("bad json", status=400)
    if "faults" in cmd:
        state.faults = [dict(f) for f in cmd["faults"]]
    for k, v in cmd.get("set", {}).items():
        if k in ("agreed", "decoding", "server") and isinstance(v, dict):
            for kk, vv in v.items():
                state.cfg[k][kk] = _coerce(kk, vv)
            state.agreed = Agreed(state.cfg)
        elif k in ("accounts", "lines", "pages", "log", "listen"):
            return Reply("key %s cannot be set at run time" % k, status=400)
        else:
            state.cfg[k] = _coerce(k, v)
    for upd in cmd.get("accounts", []):
        a = state.account(upd.get("user", ""))
        if a is None:
            return Reply("no account %s" % upd.get("user"), status=400)
        for k, v in upd.items():
            if k in ("expires", "statusanswer", "info"):
                setattr(a, k, v)
            elif k == "maxonline":
                a.maxonline = int(v)
            elif k == "usedup":
                a.usedup = bool(v)
            elif k == "statusafter":
                a.statusafter = v
            elif k == "password":
                a.set_password(v)
    if "lines" in cmd:
        state.catalogue.replace(cmd["lines"])
    if cmd.get("clearlinks"):
        state.links.clear()
        state.issued.clear()
        write_issued_secrets(state)
    return Reply("ok", ctype="text/plain; charset=utf-8")


def now_text():
    return datetime.datetime.now().isoformat(timespec="milliseconds")


# ---------------------------------------------------------------- HTTP


class Request:
    pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QorvaneRef/7.3"
    sys_version = ""

    def log_message(self, fmt, *args):  # the JSON log replaces the default one
        pass

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
            return b"".join(chunks)
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_request(self):
        state = self.server.state
        self.close_connection = True
        req = Request()
        req.peer = self.client_address[0]
        path, _, query = self.path.partition("?")
        req.path = path
        req.query_raw = query
        req.query = decode_pairs(query)
        try:
            req.body = self.read_body()
        except ValueError:
            self.send_error(400, "bad body length")
            return
        codepage = state.cfg["server"]["codepage"]
        text = body_text(req.body, codepage)
        ctype = self.headers.get("Content-Type", "")
        req.form = decode_pairs(text) if "x-www-form-urlencoded" in ctype.lower() else []
        entry = {
            "time": now_text(),
            "listener": self.server.address_text,
            "peer": "%s:%d" % self.client_address[:2],
            "requestline": self.requestline,
            "method": self.command,
            "path": path,
            "query": query,
            "queryfields": [list(p) for p in req.query],
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": req.body.decode("latin-1"),
            "form": [list(p) for p in req.form],
        }
        with state.lock:
            reply = self.dispatch(state, req, entry)
        entry["status"] = reply.status
        entry["reply"] = reply.text[:4000] if not reply.drop else None
        if reply.note:
            entry["note"] = reply.note
        if state.cfg.get("redact"):
            redact(entry)
        state.log(entry)
        if reply.drop:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        body = reply.body
        if body is None:
            body = reply.text.encode(codepage, errors="replace")
        self.send_response(reply.status)
        self.send_header("Content-Type", reply.ctype or "text/html; charset=%s" % codepage)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up waiting (read time-out tests)

    def dispatch(self, state, req, entry):
        # The control paths never fail, so a test can always lift its faults.
        control = req.path in (CONTROL_STATE, CONTROL_SET)
        fault = None if control else take_fault(state, req.path, self.server.address_text)
        if fault is not None:
            entry["fault"] = fault
            action = str(fault.get("action", "drop"))
            if action == "drop":
                return Reply(drop=True)
            if action.startswith("status:"):
                return Reply("", status=int(action[7:]))
            if action.startswith("reply:"):
                return Reply(action[6:])
            if action.startswith("delay:"):
                # Let other requests through while this one waits.
                state.lock.release()
                try:
                    time.sleep(int(action[6:]) / 1000.0)
                finally:
                    state.lock.acquire()
        if state.cfg.get("control") and control:
            entry["endpoint"] = "control"
            if req.path == CONTROL_STATE:
                text = json.dumps(state.public(), ensure_ascii=False)
                return Reply(text, ctype="application/json; charset=utf-8",
                             body=text.encode("utf-8"))
            if self.command != "POST":
                return Reply("method not allowed", status=405)
            return do_control(state, req)
        ep = ENDPOINTS.get(req.path)
        if ep is None or ep[0] not in self.server.roles:
            return Reply("not found", status=404)
        role, method, action, lang = ep
        entry["endpoint"] = action
        if self.command != method:
            return Reply("method not allowed", status=405)
        req.lang = lang
        return ACTIONS[action](state, req)


def redact(entry):
    """Masks the passwords of a logged request and the link credentials a
    pre-connect answer hands out."""
    if entry.get("endpoint") == "ipcheck" and entry.get("note") == "B":
        entry["reply"] = "***"
    if entry.get("endpoint") == "control":
        # Test aids may carry account passwords.
        entry["body"] = "***"
        entry["form"] = []
        return
    body = entry["body"]
    out = []
    for piece in body.split("&"):
        name, eq, _ = piece.partition("=")
        out.append(name + eq + "***" if eq and urllib.parse.unquote(name) in SECRET_FIELDS else piece)
    entry["body"] = "&".join(out)
    entry["form"] = [[k, "***" if k in SECRET_FIELDS else v] for k, v in entry["form"]]


def take_fault(state, path, listener):
    for f in state.faults:
        if f.get("path", "*") not in ("*", path):
            continue
        if f.get("listen") and f["listen"] != listener:
            continue
        if "count" in f:
            if int(f["count"]) <= 0:
                continue
            f["count"] = int(f["count"]) - 1
        return dict(f)
    return None


class Listener(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def is_loopback(host):
    return host == "localhost" or host.startswith("127.") or host == "::1"


class RefServer:
    """All listeners of one configuration, started and stopped together."""

    def __init__(self, cfg):
        self.cfg = cfg
        self.state = State(cfg)
        self.servers = []
        self.threads = []

    def start(self):
        try:
            self._bind()
        except BaseException:
            for srv in self.servers:
                srv.server_close()
            raise
        for srv in self.servers:
            t = threading.Thread(target=srv.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
            t.start()
            self.threads.append(t)
        return self

    def _bind(self):
        for spec in self.cfg["listen"]:
            host, port = split_hostport(spec["address"])
            family = socket.AF_INET6 if ":" in host else socket.AF_INET
            cls = type("Listener", (Listener,), {"address_family": family})
            srv = cls((host.strip("[]"), port), Handler)
            srv.state = self.state
            srv.roles = set(spec.get("roles", ROLES))
            bound = srv.server_address
            srv.address_text = "%s:%d" % (host, bound[1])
            self.servers.append(srv)
            self.state.listeners.append((srv.address_text, sorted(srv.roles)))

    def stop(self):
        for srv in self.servers:
            srv.shutdown()
            srv.server_close()
        for t in self.threads:
            t.join()
        if self.state.logfile not in (None, sys.stdout):
            self.state.logfile.close()


def build_config(args):
    cfg = copy.deepcopy(DEFAULTS)
    if args.config:
        cfg = merge_config(cfg, read_config_file(args.config))
    if args.listen:
        cfg["listen"] = [parse_listen(l) for l in args.listen]
    if args.log is not None:
        cfg["log"] = args.log
    if args.issued_secrets is not None:
        cfg["issuedsecrets"] = args.issued_secrets
    if args.secrets_base is not None:
        cfg["secretsbase"] = args.secrets_base
    for item in args.set or []:
        key, _, value = item.partition("=")
        set_dotted(cfg, key, value)
    if getattr(args, "log_secrets", False):
        cfg["redact"] = False
    if getattr(args, "test_aids", False):
        cfg["control"] = True
    return cfg


def main(argv=None):
    ap = argparse.ArgumentParser(description="Reference management server of the Qorvane service")
    ap.add_argument("--config", help="JSON or INI configuration file")
    ap.add_argument("--listen", action="append",
                    help="host:port[=role,...] (repeatable; replaces the configured listeners; "
                         "roles: discovery, management, banner; default all)")
    ap.add_argument("--log", help="request log (JSON lines); '-' for stdout, 'none' for no log")
    ap.add_argument("--issued-secrets", metavar="PATH",
                    help="pppd secrets file rewritten (atomically) with each issued link credential")
    ap.add_argument("--secrets-base", metavar="PATH",
                    help="text written in front of the issued credentials in that file")
    ap.add_argument("--set", action="append", metavar="KEY=VALUE",
                    help="override one configuration key (group.key for agreed/decoding/server)")
    ap.add_argument("--log-secrets", action="store_true",
                    help="log passwords and issued credentials in clear (debugging only)")
    ap.add_argument("--test-aids", action="store_true",
                    help="serve /refserver/state (with the issued link passwords) and "
                         "/refserver/control")
    args = ap.parse_args(argv)
    try:
        cfg = build_config(args)
        server = RefServer(cfg).start()
        write_issued_secrets(server.state)
    except (OSError, ValueError, KeyError) as e:
        print("refserver: %s" % e, file=sys.stderr)
        return 2
    for address, roles in server.state.listeners:
        host = address.rpartition(":")[0]
        warn = "" if is_loopback(host.strip("[]")) else "  (not loopback!)"
        print("refserver: listening on %s (%s)%s" % (address, ",".join(roles), warn), flush=True)
    print("refserver: management host %s, log %s" % (management_host(server.state), cfg.get("log")),
          flush=True)
    print("refserver: ready", flush=True)
    done = threading.Event()
    for sig in (signal.SIGINT, signal.SIGTERM):
        signal.signal(sig, lambda *_: done.set())
    done.wait()
    server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
