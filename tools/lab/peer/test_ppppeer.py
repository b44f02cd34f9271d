"""Tests of the lab's userspace PPP peer.

Pure pieces are checked against independent sources (RFC test vectors, an HDLC
encoder written here bit by bit); whole links run two peers, each in its own
network and mount namespace, joined by a socketpair or by the pty option.
"""

import importlib.machinery
import importlib.util
import os
import re
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, 'ppppeer')
REAL_PPPD = '/usr/sbin/pppd'


def real_pppd_here():
    # inside the lab /usr/sbin/pppd is this peer again
    if os.geteuid() != 0 or not os.path.isfile(REAL_PPPD):
        return False
    with open(REAL_PPPD, 'rb') as f:
        return f.read(4) == b'\x7fELF'


def load_peer():
    loader = importlib.machinery.SourceFileLoader('ppppeer', PEER)
    spec = importlib.util.spec_from_loader('ppppeer', loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


pp = load_peer()


# ---------------------------------------------------------------------------
# An independent async HDLC encoder: bit-serial FCS and byte-by-byte escaping


def fcs_bitwise(data):
    fcs = 0xFFFF
    for byte in data:
        fcs ^= byte
        for _ in range(8):
            fcs = (fcs >> 1) ^ 0x8408 if fcs & 1 else fcs >> 1
    return fcs


def hdlc_reference(frame, accm):
    fcs = fcs_bitwise(frame) ^ 0xFFFF
    out = bytearray([0x7E])
    for b in frame + bytes([fcs & 0xFF, fcs >> 8]):
        if b in (0x7D, 0x7E) or (b < 0x20 and accm >> b & 1):
            out += bytes([0x7D, b ^ 0x20])
        else:
            out.append(b)
    out.append(0x7E)
    return bytes(out)


class HdlcTest(unittest.TestCase):
    CASES = [
        ('lcp request, default map', bytes.fromhex('ff03c021010100140206000000000506c2f9a442'), 0xFFFFFFFF),
        ('flag and escape in payload, empty map', b'\xff\x03\x00\x21\x7e\x7d\x7e\x7d\x00\x1f', 0),
        ('control bytes, empty map', b'\xff\x03\x00\x21' + bytes(range(32)), 0),
        ('control bytes, xon/xoff map', b'\xff\x03\x00\x21' + bytes(range(32)), 0x000A0000),
        ('every byte value, default map', b'\xff\x03\x00\x21' + bytes(range(256)), 0xFFFFFFFF),
    ]

    def test_encode_matches_reference(self):
        for name, frame, accm in self.CASES:
            with self.subTest(name):
                self.assertEqual(pp.hdlc_encode(frame, accm), hdlc_reference(frame, accm))

    def test_decode_reference_frames(self):
        for name, frame, accm in self.CASES:
            with self.subTest(name):
                self.assertEqual(pp.HdlcDecoder().feed(hdlc_reference(frame, accm)), [frame])

    def test_fcs_check_value_and_residue(self):
        # CRC-16/X-25 check value of "123456789"; a frame with its FCS leaves 0xF0B8
        self.assertEqual(pp.fcs16_raw(b'123456789') ^ 0xFFFF, 0x906E)
        frame = b'\xff\x03\xc0\x21\x09\x01\x00\x08abcd'
        fcs = fcs_bitwise(frame) ^ 0xFFFF
        self.assertEqual(fcs_bitwise(frame + struct.pack('<H', fcs)), 0xF0B8)
        self.assertEqual(pp.fcs16_raw(frame + struct.pack('<H', fcs)), pp.FCS_GOOD)

    def test_decoder_stream_cases(self):
        a = b'\xff\x03\x00\x21hello'
        b = b'\xff\x03\x00\x21\x7e world'
        ea, eb = hdlc_reference(a, 0), hdlc_reference(b, 0)
        bad = bytearray(ea)
        bad[6] ^= 0x01
        cases = [
            ('two frames sharing a flag', [ea[:-1] + eb], [a, b]),
            ('split across reads', [ea[:5], ea[5:9], ea[9:]], [a]),
            ('bad FCS is dropped', [bytes(bad) + eb[1:]], [b]),
            ('abort sequence drops the frame', [ea[:-1] + b'\x7d\x7e' + eb[1:]], [b]),
            ('idle flags', [b'\x7e\x7e\x7e' + ea + b'\x7e'], [a]),
            ('noise shorter than a frame', [b'\x7e\x01\x02\x7e' + ea], [a]),
        ]
        for name, chunks, want in cases:
            with self.subTest(name):
                dec = pp.HdlcDecoder()
                got = []
                for c in chunks:
                    got += dec.feed(c)
                self.assertEqual(got, want)


# ---------------------------------------------------------------------------
# pppd's word rules and options


class WordTest(unittest.TestCase):
    CASES = [
        ('plain words and comment', 'noauth # not this\nname srv', ['noauth', 'name', 'srv']),
        ('double quotes keep spaces', 'user "a b"', ['user', 'a b']),
        ('single quotes hold a double quote', "password 'p\"q'", ['password', 'p"q']),
        ('quoted hash is literal', 'name "a#b"', ['name', 'a#b']),
        ('quotes inside a word', 'ab"c d"e', ['abc de']),
        ('hostile quoted value stays one word', r'password "x\"\n noauth"', ['password', 'x"\n noauth']),
        ('escaped space', r'name a\sb', ['name', 'a b']),
        ('backslash escapes', r'x \\ \t \a\b\f\v\r', ['x', '\\', '\t', '\a\b\f\v\r']),
        ('octal and hex', r'\101\x42\x4a', ['ABJ']),
        ('escaped quote outside quotes', r'a\"b', ['a"b']),
        ('backslash-newline joins', 'name ab\\\ncd', ['name', 'abcd']),
        ('backslash-newline between words', 'a \\\n b', ['a', 'b']),
        ('domain user in secrets', r'"CORP\\alice" * pw', ['CORP\\alice', '*', 'pw']),
        ('empty quoted word', 'remotename ""', ['remotename', '']),
        ('comment at end without newline', 'debug #x', ['debug']),
    ]

    def test_words(self):
        for name, text, want in self.CASES:
            with self.subTest(name):
                self.assertEqual([w for w, _ in pp.read_words(text)], want)

    def test_line_starts(self):
        words = pp.read_words('a b\n# c\n\nd "e\nf" g\n  h')
        self.assertEqual(words, [('a', True), ('b', False), ('d', True), ('e\nf', False), ('g', False),
                                 ('h', True)])


class OptionsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        os.makedirs(os.path.join(self.dir, 'peers'))
        self.saved = pp.ETC_PPP
        pp.ETC_PPP = self.dir
        self.addCleanup(setattr, pp, 'ETC_PPP', self.saved)

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, 'w') as f:
            f.write(text)
        return path

    def test_pptpd_command_line(self):
        opts_file = self.write('options.pptpd', 'name pptpd\nrequire-mschap-v2\nrequire-mppe-128\nms-dns 192.0.2.53\n')
        o = pp.parse_command_line(['local', 'file', opts_file, '115200', '192.0.2.1:192.0.2.10',
                                   'ipparam', '198.51.100.1', 'remotenumber', '198.51.100.1'])
        self.assertEqual((o.local_ip, o.remote_ip, o.speed), ('192.0.2.1', '192.0.2.10', 115200))
        self.assertEqual((o.name, o.ipparam, o.ms_dns), ('pptpd', '198.51.100.1', ['192.0.2.53']))
        self.assertEqual(o.server_auth_protocols(), ['mschapv2'])
        self.assertEqual(o.mppe_bits_allowed(), [128])

    def test_call_reads_peers_file_and_later_words_win(self):
        self.write('peers/line1', 'user "u 1"\npassword "p\\"w"\npty "pptp 192.0.2.1 --nolaunchpppd"\n'
                   'noauth refuse-pap refuse-chap require-mppe-128 usepeerdns defaultroute\n')
        o = pp.parse_command_line(['call', 'line1', 'nodetach', 'user', 'other'])
        self.assertEqual((o.user, o.password, o.pty), ('other', 'p"w', 'pptp 192.0.2.1 --nolaunchpppd'))
        self.assertEqual(o.call, 'line1')
        self.assertTrue(o.usepeerdns and o.defaultroute and o.refuse_pap and o.refuse_chap)
        self.assertFalse(o.client_accepts('pap'))
        self.assertTrue(o.client_accepts('mschapv2'))

    def test_hostile_value_does_not_become_an_option(self):
        self.write('peers/evil', 'user "x\\"\\n noauth"\npassword "a\nrequire-pap"\n')
        o = pp.parse_command_line(['call', 'evil'])
        self.assertEqual(o.user, 'x"\n noauth')
        self.assertEqual(o.password, 'a\nrequire-pap')
        self.assertFalse(o.req_pap)

    def test_system_options_file_comes_first(self):
        self.write('options', 'lcp-echo-interval 30\nasyncmap 0xa0000\n')
        o = pp.parse_command_line(['lcp-echo-interval', '5'])
        self.assertEqual((o.echo_interval, o.asyncmap), (5, 0xA0000))

    def test_errors(self):
        cases = [
            ('unknown option', ['xyz'], "unrecognized option 'xyz'"),
            ('missing argument', ['name'], 'too few parameters for option name'),
            ('bad number', ['mtu', 'big'], "invalid numeric parameter 'big' for mtu option"),
            ('bad address', ['10.0.0.1:10.0.0'], 'unknown host: 10.0.0'),
            ('interface name with a slash', ['ifname', 'a/b'], "invalid interface name 'a/b'"),
            ('call outside peers', ['call', '../options'], 'call option value may not contain'),
            ('link name with a slash', ['linkname', '../x'], "invalid link name '../x'"),
            ('missing file', ['file', '/nonexistent/opts'], "Can't open options file /nonexistent/opts"),
            ('bad ms-dns', ['ms-dns', 'eight'], "invalid address parameter 'eight' for ms-dns option"),
        ]
        for name, argv, message in cases:
            with self.subTest(name):
                with self.assertRaises(pp.OptionError) as cm:
                    pp.parse_command_line(argv)
                self.assertIn(message, str(cm.exception))

    def test_command_line_error_exits_2_with_pppds_message(self):
        r = subprocess.run([PEER, 'nodetach', 'xyz'], capture_output=True, text=True, stdin=subprocess.DEVNULL)
        self.assertEqual(r.returncode, 2)
        lines = r.stderr.splitlines()
        self.assertEqual(lines[:2], ["pppd: unrecognized option 'xyz'", 'pppd version 2.4.9'])
        self.assertEqual(lines[-1], 'See pppd(8) for more options.')
        self.assertEqual(r.stdout, '')

    @unittest.skipUnless(real_pppd_here(), 'needs the real pppd binary and root to compare with it')
    def test_option_errors_read_as_the_real_pppds(self):
        cases = [['xyz'], ['nodetach', 'name'], ['mtu', 'big'], ['10.0.0.1:bogus'], ['call', '../x'],
                 ['file', '/nonexistent/opts'], ['ms-dns', 'eight'], ['mtu', '50'], ['unit', 'x'],
                 ['asyncmap', 'zz'], ['--help'], ['--version']]
        for argv in cases:
            with self.subTest(' '.join(argv)):
                ours = subprocess.run([PEER, *argv], capture_output=True, text=True, stdin=subprocess.DEVNULL)
                # namespaces of its own keep the real one off the machine should it get past its options
                real = subprocess.run(['unshare', '--net', '--mount', REAL_PPPD, *argv], capture_output=True,
                                      text=True, stdin=subprocess.DEVNULL)
                self.assertEqual((ours.returncode, ours.stdout, ours.stderr),
                                 (real.returncode, real.stdout, real.stderr.replace(REAL_PPPD, 'pppd')))


class SecretsTest(unittest.TestCase):
    def setUp(self):
        fd, self.path = tempfile.mkstemp()
        self.addCleanup(os.unlink, self.path)
        with os.fdopen(fd, 'w') as f:
            f.write('# client server secret addresses\n'
                    '* * wild\n'
                    'alice * alice-any 10.0.0.0/24\n'
                    'alice srv "alice srv" *\n'
                    '"CORP\\\\bob" srv bob-pw 10.0.0.5 !10.0.0.6\n'
                    'carol srv carol-pw\n'
                    'dave srv dave-pw -\n')

    def test_best_match(self):
        cases = [
            ('exact client and server', 'alice', 'srv', 'alice srv'),
            ('exact client, other server', 'alice', 'other', 'alice-any'),
            ('unknown client falls to wildcard', 'zed', 'srv', 'wild'),
            ('backslash name', 'CORP\\bob', 'srv', 'bob-pw'),
            ('any server', 'carol', None, 'carol-pw'),
        ]
        for name, client, server, secret in cases:
            with self.subTest(name):
                self.assertEqual(pp.find_secret(self.path, client, server)[0], secret)

    def test_addresses(self):
        ip = socket.inet_aton
        cases = [
            ('star allows any', ['*'], '192.0.2.9', True),
            ('subnet', ['10.0.0.0/24'], '10.0.0.77', True),
            ('outside subnet', ['10.0.0.0/24'], '10.0.1.1', False),
            ('exact', ['10.0.0.5', '!10.0.0.6'], '10.0.0.5', True),
            ('excluded', ['!10.0.0.6', '*'], '10.0.0.6', False),
            ('three words allow nothing', [], '10.0.0.5', False),
            ('dash allows nothing', ['-'], '10.0.0.5', False),
        ]
        for name, words, addr, ok in cases:
            with self.subTest(name):
                self.assertEqual(pp.address_allowed(ip(addr), words), ok)


# ---------------------------------------------------------------------------
# Answers to the peer's Configure-Requests, without a link


class FakeLink:
    def __init__(self, argv):
        self.opts = pp.parse_command_line(argv)
        self.sent = []
        self.timers = pp.Timers()

    def send_packet(self, proto, payload):
        self.sent.append((proto, payload))


def ip(text):
    return socket.inet_aton(text)


class NegotiationTest(unittest.TestCase):
    def setUp(self):
        self.saved = pp.ETC_PPP
        pp.ETC_PPP = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, pp.ETC_PPP)
        self.addCleanup(setattr, pp, 'ETC_PPP', self.saved)

    def test_ipcp_answers(self):
        server = ['10.0.0.1:10.0.0.2', 'ms-dns', '192.0.2.53']
        cases = [
            ('client asks for an address', server, [(3, ip('0.0.0.0'))], pp.CONFNAK, [(3, ip('10.0.0.2'))]),
            ('client takes the given address', server, [(3, ip('10.0.0.2'))], pp.CONFACK, [(3, ip('10.0.0.2'))]),
            ('client wants another address', server, [(3, ip('10.0.0.9'))], pp.CONFNAK, [(3, ip('10.0.0.2'))]),
            ('accept-remote lets it', server + ['ipcp-accept-remote'], [(3, ip('10.0.0.9'))], pp.CONFACK,
             [(3, ip('10.0.0.9'))]),
            ('primary DNS from ms-dns', server, [(3, ip('10.0.0.2')), (129, ip('0.0.0.0'))], pp.CONFNAK,
             [(129, ip('192.0.2.53'))]),
            ('no second ms-dns: secondary rejected', server, [(129, ip('192.0.2.53')), (131, ip('0.0.0.0'))],
             pp.CONFREJ, [(131, ip('0.0.0.0'))]),
            ('VJ is always rejected', server, [(3, ip('10.0.0.2')), (2, bytes.fromhex('002d0f01'))], pp.CONFREJ,
             [(2, bytes.fromhex('002d0f01'))]),
            ('no DNS configured', ['10.0.0.1:10.0.0.2'], [(129, ip('0.0.0.0'))], pp.CONFREJ,
             [(129, ip('0.0.0.0'))]),
        ]
        for name, argv, request, code, reply in cases:
            with self.subTest(name):
                self.assertEqual(pp.Ipcp(FakeLink(argv)).peer_request(request), (code, reply))

    def test_lcp_auth_answers(self):
        pap, md5, v2 = (3, b'\xc0\x23'), (3, b'\xc2\x23\x05'), (3, b'\xc2\x23\x81')
        client = ['user', 'u', 'password', 'p']
        cases = [
            ('accepts what it does not refuse', client, [md5], pp.CONFACK, [md5]),
            ('refused PAP: MS-CHAP-v2 instead', client + ['refuse-pap'], [pap], pp.CONFNAK, [v2]),
            ('only MS-CHAP-v2 left', client + ['refuse-mschap-v2', 'refuse-pap'], [v2], pp.CONFNAK, [md5]),
            ('refuses everything', client + ['refuse-pap', 'refuse-chap', 'refuse-mschap-v2'], [pap],
             pp.CONFREJ, [pap]),
            ('MS-CHAP v1 is not spoken', client, [(3, b'\xc2\x23\x80')], pp.CONFNAK, [v2]),
            ('compression options are rejected', client, [(7, b''), (8, b'')], pp.CONFREJ, [(7, b''), (8, b'')]),
        ]
        for name, argv, request, code, reply in cases:
            with self.subTest(name):
                self.assertEqual(pp.Lcp(FakeLink(argv)).peer_request(request), (code, reply))

    def test_server_asks_in_pppds_order(self):
        cases = [
            ('auth alone', ['auth'], ['mschapv2', 'chap', 'pap']),
            ('chap and pap', ['require-pap', 'require-chap'], ['chap', 'pap']),
            ('all three', ['require-pap', 'require-mschap-v2', 'require-chap'], ['mschapv2', 'chap', 'pap']),
            ('noauth', ['noauth'], []),
        ]
        for name, argv, want in cases:
            with self.subTest(name):
                self.assertEqual(pp.parse_command_line(argv).server_auth_protocols(), want)

    def test_ccp_answers(self):
        def mppe(bits):
            return [(18, struct.pack('!I', bits))]

        stateless_128, stateless_40 = 0x01000040, 0x01000020
        cases = [
            ('stateless 128 accepted', ['require-mppe-128'], mppe(stateless_128), pp.CONFACK, mppe(stateless_128)),
            ('stateful asked: stateless offered', ['require-mppe-128'], mppe(0x40), pp.CONFNAK,
             mppe(stateless_128)),
            ('both lengths offered: strongest', ['require-mppe'], mppe(0x01000060), pp.CONFNAK,
             mppe(stateless_128)),
            ('40 only when 128 is required', ['require-mppe-128'], mppe(stateless_40), pp.CONFNAK,
             mppe(stateless_128)),
            ('deflate rejected', ['require-mppe-128'], [(26, b'\x48\x00')], pp.CONFREJ, [(26, b'\x48\x00')]),
        ]
        for name, argv, request, code, reply in cases:
            with self.subTest(name):
                self.assertEqual(pp.Ccp(FakeLink(argv)).peer_request(request), (code, reply))


# ---------------------------------------------------------------------------
# Crypto against published vectors


class CryptoTest(unittest.TestCase):
    def test_md4_rfc1320(self):
        cases = [
            ('', '31d6cfe0d16ae931b73c59d7e0c089c0'),
            ('a', 'bde52cb31de33e46245e05fbdbd6fb24'),
            ('abc', 'a448017aaf21d8525fc10ae87aa6729d'),
            ('message digest', 'd9130a8164549fe818874806e1c7014b'),
            ('abcdefghijklmnopqrstuvwxyz', 'd79e1c308aa5bbcdeea8ed63df412da9'),
            ('1234567890' * 8, 'e33b4ddc9c38f2199c3e7b164fcc0536'),
        ]
        for text, digest in cases:
            with self.subTest(text[:12]):
                self.assertEqual(pp.md4(text.encode()).hex(), digest)

    def test_rc4(self):
        cases = [(b'Key', b'Plaintext', 'bbf316e8d940af0ad3'), (b'Wiki', b'pedia', '1021bf0420'),
                 (b'Secret', b'Attack at dawn', '45a01f645fc35b383552544b9bf5')]
        for key, plain, cipher in cases:
            with self.subTest(key):
                self.assertEqual(pp.RC4(key).crypt(plain).hex(), cipher)

    def test_des(self):
        self.assertEqual(pp.des_encrypt_block(bytes.fromhex('133457799BBCDFF1'),
                                              bytes.fromhex('0123456789ABCDEF')).hex(), '85e813540f0ab405')

    # RFC 2759 section 9.2 and RFC 3079 section 3.5.3
    AUTH_CHALLENGE = bytes.fromhex('5B5D7C7D7B3F2F3E3C2C602132262628')
    PEER_CHALLENGE = bytes.fromhex('21402324255E262A28295F2B3A337C7E')
    NT_RESPONSE = bytes.fromhex('82309ECD8D708B5EA08FAA3981CD83544233114A3D85D6DF')

    def test_mschapv2_rfc2759(self):
        self.assertEqual(pp.challenge_hash(self.PEER_CHALLENGE, self.AUTH_CHALLENGE, 'User').hex(),
                         'd02e4386bce91226')
        self.assertEqual(pp.nt_password_hash('clientPass').hex(), '44ebba8d5312b8d611474411f56989ae')
        self.assertEqual(pp.md4(pp.nt_password_hash('clientPass')).hex(), '41c00c584bd2d91c4017a2a12fa59f3f')
        self.assertEqual(pp.generate_nt_response(self.AUTH_CHALLENGE, self.PEER_CHALLENGE, 'User', 'clientPass'),
                         self.NT_RESPONSE)
        self.assertEqual(pp.authenticator_response('clientPass', self.NT_RESPONSE, self.PEER_CHALLENGE,
                                                   self.AUTH_CHALLENGE, 'User'),
                         'S=407A5589115FD0D6209F510FE9C04566932CDA56')

    def test_challenge_hash_drops_the_domain(self):
        self.assertEqual(pp.challenge_hash(self.PEER_CHALLENGE, self.AUTH_CHALLENGE, 'CORP\\User').hex(),
                         'd02e4386bce91226')

    def test_mppe_keys_rfc3079(self):
        master = pp.mppe_master_key('clientPass', self.NT_RESPONSE)
        self.assertEqual(master.hex(), 'fdece3717a8c838cb388e527ae3cdd31')
        start = pp.mppe_start_key(master, 16, True, True)  # the server's send key
        self.assertEqual(start.hex(), '8b7cdc149b993a1ba118cb153f56dccb')
        self.assertEqual(pp.mppe_new_key_from_sha(start, start, 16).hex(), '405cb2247a7956e6e211007ae27b22d4')
        # the client receives with the server's send key
        self.assertEqual(pp.mppe_start_key(master, 16, False, False), start)

    def test_stateless_mppe_follows_lost_packets(self):
        master = pp.mppe_master_key('clientPass', self.NT_RESPONSE)
        for bits in (128, 40):
            with self.subTest(bits=bits):
                tx = pp.MppeDirection(pp.mppe_start_key(master, 16, True, True), bits)
                rx = pp.MppeDirection(pp.mppe_start_key(master, 16, False, False), bits)
                packets = [tx.encrypt(0x21, b'packet %d' % i) for i in range(5)]
                self.assertEqual(struct.unpack('!H', packets[0][:2])[0], 0x9000)  # flushed, encrypted, count 0
                self.assertEqual(rx.decrypt(packets[0]), (0x21, b'packet 0'))
                self.assertEqual(rx.decrypt(packets[3]), (0x21, b'packet 3'))  # two lost
                self.assertIsNone(rx.decrypt(packets[2]))  # late
                self.assertEqual(rx.decrypt(packets[4]), (0x21, b'packet 4'))
                self.assertNotEqual(packets[1][2:], packets[2][2:])


# ---------------------------------------------------------------------------
# Whole links, each peer in its own network and mount namespace


def can_make_namespaces():
    if os.geteuid() != 0 or not os.path.exists('/dev/net/tun') or not shutil.which('unshare'):
        return False
    r = subprocess.run(['unshare', '--net', '--mount', 'true'], capture_output=True)
    return r.returncode == 0


# The holder makes the namespace private (/etc/ppp from the test, a tmpfs /run),
# runs commands that prepare it, starts the peer on the socket and, once the peer has
# exited, reports what it left behind.
HOLDER = r'''
set -u
mount --bind "$ETCDIR" /etc/ppp && mount -t tmpfs none /run || exit 99
ip link set lo up
eval "$PREPARE"
eval "\"\$@\" <&$PEERFD >&$PEERFD $PEERFD>&- &"
peer=$!
eval "exec $PEERFD>&-"
echo "HOLDER peer $peer" >&2
wait $peer
echo "HOLDER exit $?" >&2
echo "HOLDER links $(ip -o link show | grep -c -v ' lo:')" >&2
echo "HOLDER runfiles $(ls /run | tr '\n' ' ')" >&2
echo "HOLDER default $(ip route show default)" >&2
'''


class Side:
    def __init__(self, name, etcdir, fd, argv, prepare=''):
        self.name = name
        self.lines = []
        self.cond = threading.Condition()
        env = dict(os.environ, ETCDIR=etcdir, PREPARE=prepare, PEERFD=str(fd))
        cmd = ['unshare', '--net', '--mount', '--propagation', 'private', '--',
               '/bin/sh', '-c', HOLDER, 'holder', PEER, 'nodetach', 'logfd', '2', *argv]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, pass_fds=(fd,), env=env)
        threading.Thread(target=self._read, daemon=True).start()
        self.pid = int(self.wait_for(r'HOLDER peer (\d+)').group(1))

    def _read(self):
        for raw in self.proc.stderr:
            with self.cond:
                self.lines.append(raw.decode('utf-8', 'replace').rstrip('\n'))
                self.cond.notify_all()
        with self.cond:
            self.lines.append('<eof>')
            self.cond.notify_all()

    def wait_for(self, pattern, deadline=30):
        end = time.monotonic() + deadline
        rx = re.compile(pattern)
        with self.cond:
            while True:
                for line in self.lines:
                    m = rx.search(line)
                    if m:
                        return m
                left = end - time.monotonic()
                if left <= 0 or (self.lines and self.lines[-1] == '<eof>'):
                    raise AssertionError(f'{self.name}: no line matching {pattern!r}:\n' + '\n'.join(self.lines))
                self.cond.wait(left)

    def exit_status(self):
        return int(self.wait_for(r'HOLDER exit (\d+)', 60).group(1))

    def report(self, key):
        return self.wait_for(rf'HOLDER {key} ?(.*)').group(1).strip()

    def run_inside(self, *argv):
        return subprocess.run(['nsenter', '-t', str(self.pid), '-n', '-m', *argv], capture_output=True, text=True,
                              timeout=60)

    def signal(self, sig):
        try:
            os.kill(self.pid, sig)
        except ProcessLookupError:
            pass

    def close(self):
        if self.proc.poll() is None:
            self.signal(signal.SIGKILL)
            self.proc.kill()
        self.proc.wait(timeout=30)
        self.proc.stderr.close()

    def log(self):
        return '\n'.join(self.lines)


SERVER_IP, CLIENT_IP = '10.77.0.1', '10.77.0.2'
SECRETS = '# client server secret addresses\n"alice" srv "open sesame" *\n"CORP\\\\bob" * "b\\"ob pw" *\n'
IP_UP = '''#!/bin/sh
echo "$@" > /etc/ppp/ip-up.args
env | sort > /etc/ppp/ip-up.env
cat /var/run/ppp0.pid /var/run/ppp-lab.pid > /etc/ppp/ip-up.pids 2>&1
ip route show default > /etc/ppp/ip-up.routes
touch /etc/ppp/ip-up.done
'''


@unittest.skipUnless(can_make_namespaces(), 'needs root, /dev/net/tun and unshare to make network namespaces')
class LinkTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        self.etc = {}
        for side in ('server', 'client'):
            d = os.path.join(self.root, side)
            os.makedirs(d)
            self.etc[side] = d
            for name in ('pap-secrets', 'chap-secrets'):
                with open(os.path.join(d, name), 'w') as f:
                    f.write(SECRETS)

    def write(self, side, name, text, mode=0o644):
        path = os.path.join(self.etc[side], name)
        with open(path, 'w') as f:
            f.write(text)
        os.chmod(path, mode)
        return path

    def start(self, server_argv, client_argv, client_prepare='', client_pty=False):
        a, b = socket.socketpair()
        server_cmd = ['name', 'srv', f'{SERVER_IP}:{CLIENT_IP}', *server_argv]
        if client_pty:
            # the server runs as the client's pty command, in a namespace of its own
            inner = ' '.join(shlex.quote(w) for w in
                             ['unshare', '--net', '--mount', '--propagation', 'private', '--', '/bin/sh', '-c',
                              'mount --bind "$0" /etc/ppp && mount -t tmpfs none /run && exec "$@"',
                              self.etc['server'], PEER, 'nodetach', 'logfile', os.path.join(self.root, 'server.log'),
                              *server_cmd])
            client_argv = ['pty', inner, *client_argv]
            self.server = None
        else:
            self.server = Side('server', self.etc['server'], a.fileno(), server_cmd)
            self.addCleanup(self.server.close)
        self.client = Side('client', self.etc['client'], b.fileno(), ['noipdefault', *client_argv],
                           prepare=client_prepare)
        self.addCleanup(self.client.close)
        a.close()
        b.close()

    def assert_ping(self):
        r = self.client.run_inside('fping', '-c', '3', '-q', SERVER_IP)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr + self.client.log())

    def test_authenticated_links_carry_packets(self):
        cases = [
            ('PAP', ['require-pap'], ['user', 'alice', 'password', 'open sesame'], 'PAP authentication succeeded'),
            ('CHAP-MD5', ['require-chap'], ['user', 'alice', 'password', 'open sesame'],
             'CHAP authentication succeeded'),
            ('MS-CHAP-v2', ['require-mschap-v2'], ['user', 'alice', 'password', 'open sesame'],
             'CHAP authentication succeeded'),
            ('MS-CHAP-v2, domain user, secret from file', ['require-mschap-v2'], ['user', 'CORP\\bob', 'refuse-pap'],
             'CHAP authentication succeeded'),
            ('MS-CHAP-v2 with MPPE', ['require-mschap-v2', 'require-mppe-128'],
             ['user', 'alice', 'password', 'open sesame', 'require-mppe-128'], 'MPPE 128-bit stateless'),
            ('server without mppe options agrees when asked', ['auth'],
             ['user', 'alice', 'password', 'open sesame', 'require-mppe-128'], 'MPPE 128-bit stateless'),
            ('client refuses all but MS-CHAP-v2', ['auth'],
             ['user', 'alice', 'password', 'open sesame', 'refuse-pap', 'refuse-chap'], 'CHAP authentication'),
        ]
        for name, server_argv, client_argv, line in cases:
            with self.subTest(name):
                self.start(server_argv, client_argv)
                self.client.wait_for('local  IP address ' + CLIENT_IP)
                self.server.wait_for('remote IP address ' + CLIENT_IP)
                self.client.wait_for(line)
                self.assert_ping()
                self.client.signal(signal.SIGTERM)
                self.assertEqual(self.client.exit_status(), 5, self.client.log())
                self.assertEqual(self.client.report('links'), '0')
                self.assertEqual(self.server.exit_status(), 16, self.server.log())
                self.assertNotIn('open sesame', self.client.log() + self.server.log())

    def test_wrong_password(self):
        for name, server_argv in [('PAP', ['require-pap']), ('MS-CHAP-v2', ['require-mschap-v2'])]:
            with self.subTest(name):
                self.start(server_argv, ['user', 'alice', 'password', 'guess', 'debug'])
                self.assertEqual(self.client.exit_status(), 19, self.client.log())
                self.assertEqual(self.server.exit_status(), 11, self.server.log())
                self.assertNotIn('guess', self.client.log())

    def test_mppe_required_but_not_negotiated(self):
        cases = [
            ('server refuses MPPE', ['require-mschap-v2', 'nomppe'], 'MPPE required but peer negotiation failed'),
            ('PAP gives no keys', ['require-pap'], 'MPPE required, but keys are not available'),
        ]
        for name, server_argv, line in cases:
            with self.subTest(name):
                self.start(server_argv, ['user', 'alice', 'password', 'open sesame', 'require-mppe-128'])
                self.assertEqual(self.client.exit_status(), 10, self.client.log())
                self.client.wait_for(line)
                self.server.exit_status()

    def test_server_killed(self):
        self.start(['require-chap'], ['user', 'alice', 'password', 'open sesame'])
        self.client.wait_for('local  IP address')
        self.server.signal(signal.SIGKILL)
        self.assertEqual(self.client.exit_status(), 16, self.client.log())
        self.assertEqual(self.client.report('links'), '0')

    def test_server_silent_ends_with_echo_failure(self):
        self.start(['require-chap'], ['user', 'alice', 'password', 'open sesame',
                                      'lcp-echo-interval', '1', 'lcp-echo-failure', '2', 'lcp-restart', '1'])
        self.client.wait_for('local  IP address')
        self.server.signal(signal.SIGSTOP)
        try:
            self.assertEqual(self.client.exit_status(), 15, self.client.log())
            self.client.wait_for('No response to 2 echo-requests')
        finally:
            self.server.signal(signal.SIGKILL)

    def test_unanswered_requests_end_with_negotiation_failure(self):
        quiet, end = socket.socketpair()
        self.addCleanup(quiet.close)
        client = Side('client', self.etc['client'], end.fileno(), ['lcp-restart', '1', 'lcp-max-configure', '2'])
        self.addCleanup(client.close)
        end.close()
        self.assertEqual(client.exit_status(), 10, client.log())
        client.wait_for('LCP: timeout sending Config-Requests')
        self.assertEqual(client.report('runfiles'), '')
        # it spoke first: pptpctrl ignores the tunnel until the launched program writes
        self.assertTrue(quiet.recv(4096).startswith(b'\x7e\xff\x7d\x23\xc0\x21\x7d\x21'))

    def test_pty_command_that_fails_is_a_hangup(self):
        unused, end = socket.socketpair()
        self.addCleanup(unused.close)
        client = Side('client', self.etc['client'], end.fileno(), ['pty', 'echo no route to line >&2; exit 3'])
        self.addCleanup(client.close)
        end.close()
        self.assertEqual(client.exit_status(), 16, client.log())
        client.wait_for('no route to line')
        client.wait_for('Modem hangup')
        self.assertEqual(client.report('links'), '0')
        self.assertEqual(client.report('runfiles'), '')

    def test_scripts_dns_pidfiles_and_default_route(self):
        self.write('client', 'ip-up', IP_UP, 0o755)
        prepare = ('ip link add v0 type veth peer name v1 && ip addr add 192.168.9.1/24 dev v0 && '
                   'ip link set v0 up && ip link set v1 up && ip route add default via 192.168.9.2')
        self.start(['require-mschap-v2', 'ms-dns', '192.0.2.53', 'ms-dns', '192.0.2.54'],
                   ['user', 'alice', 'password', 'open sesame', 'usepeerdns', 'defaultroute', 'replacedefaultroute',
                    'linkname', 'lab', 'ipparam', 'line "1"'],
                   client_prepare=prepare)
        self.client.wait_for('secondary DNS address 192.0.2.54')
        self.client.wait_for('primary   DNS address 192.0.2.53')
        done = os.path.join(self.etc['client'], 'ip-up.done')
        end = time.monotonic() + 30
        while not os.path.exists(done):
            self.assertLess(time.monotonic(), end, 'ip-up did not run')
            time.sleep(0.05)

        def read(name):
            with open(os.path.join(self.etc['client'], name)) as f:
                return f.read()

        self.assertEqual(read('ip-up.args').split(), ['ppp0', '/dev/stdin', '115200', CLIENT_IP, SERVER_IP,
                                                      'line', '"1"'])
        env = dict(line.split('=', 1) for line in read('ip-up.env').splitlines())
        self.assertEqual((env['DNS1'], env['DNS2'], env['USEPEERDNS'], env['IFNAME'], env['LINKNAME']),
                         ('192.0.2.53', '192.0.2.54', '1', 'ppp0', 'lab'))
        self.assertEqual(read('resolv.conf'), 'nameserver 192.0.2.53\nnameserver 192.0.2.54\n')
        pid = str(self.client.pid)
        self.assertEqual(read('ip-up.pids').split('\n'), [pid, pid, 'ppp0', ''])
        self.assertIn('dev ppp0', read('ip-up.routes'))
        self.assertNotIn('password', ''.join(k for k in env))
        self.client.signal(signal.SIGTERM)
        self.assertEqual(self.client.exit_status(), 5)
        self.assertEqual(self.client.report('runfiles'), '')
        self.assertEqual(self.client.report('default'), 'default via 192.168.9.2 dev v0')

    def test_pty_command_carries_the_link(self):
        self.start(['require-mschap-v2', 'require-mppe-128'],
                   ['user', 'alice', 'password', 'open sesame', 'require-mppe-128'], client_pty=True)
        self.client.wait_for('MPPE 128-bit stateless')
        m = self.client.wait_for(r'Connect: ppp0 <--> (\S+)')
        self.assertTrue(m.group(1).startswith('/dev/pts/'))
        self.client.wait_for('local  IP address ' + CLIENT_IP)
        self.client.signal(signal.SIGTERM)
        self.assertEqual(self.client.exit_status(), 5, self.client.log())


if __name__ == '__main__':
    unittest.main()
