/*
 * Turns a phonebook entry into the text of a pppd options file and stores it under the peers
 * directory, with the server address in a separate ".phone" file. render checks the entry name,
 * server address, credentials and tunnel program in that order and returns the first failure with
 * no text. Otherwise it appends fixed options, then options chosen by the entry's flags, then the
 * quoted credentials and the pty command. Every value from the entry passes through quoteWord or a
 * narrow ASCII check before it reaches a file or a command line. write, readPhoneNumber, exists
 * and remove all derive their paths from linkName.
 */
#include "connection/pppd/optionsfile.h"

#include "connection/pppd/privatefile.h"

#include <QFile>

#include <arpa/inet.h>

namespace qv {

namespace {

// pppd keeps names and secrets in buffers of 256 bytes.
constexpr int kMaxCredentialBytes = 255;

// Written at the top of every options file as '#' lines, which pppd skips; it records how each
// entry property maps to the options render emits.
const char kHeader[] =
    "# Phonebook entry of the Qorvane client, rewritten on every change.\n"
    "# entry property                  pppd options\n"
    "# (always)                        nodetach logfd 2 noauth refuse-eap noipdefault\n"
    "#                                 linkname qv-ENTRY, ipparam qv-ENTRY\n"
    "#                                 lcp-echo-interval 10 lcp-echo-failure 3 maxfail 1\n"
    "#                                 mtu 1400 mru 1400 (room for the GRE or UDP/L2TP\n"
    "#                                 headers inside a 1500-byte path)\n"
    "# remoteDefaultGateway on         defaultroute replacedefaultroute\n"
    "# ipHeaderCompression off         novj novjccomp\n"
    "# softwareCompression off         nobsdcomp nodeflate\n"
    "# requirePap off                  refuse-pap\n"
    "# requireChap off                 refuse-chap\n"
    "# requireMsChap off               refuse-mschap\n"
    "# requireMsChap2 off              refuse-mschap-v2\n"
    "# encryption maximum              require-mppe-128\n"
    "# encryption require              require-mppe\n"
    "# encryption optional             none (MPPE only when the peer asks), or\n"
    "#                                 require-mppe with requireDataEncryption\n"
    "# encryption none                 nomppe, or require-mppe with\n"
    "#                                 requireDataEncryption\n"
    "# user name, password             user \"...\", password \"...\"\n"
    "# server address, PPTP            pty \"PPTP SERVER --nolaunchpppd --nohostroute\"\n"
    "# server address, L2TP            no pty: xl2tpd hands pppd its own tty\n"
    "# vpnStrategy                     PPTP (default, only, first) or L2TP (only,\n"
    "#                                 first): the pty above or none\n"
    "# idleDisconnectSeconds N > 0     idle N\n"
    "# deviceType, deviceName,         none: the entry is always a VPN link\n"
    "#   entryType, tcpIp                carrying IPv4\n"
    "# requireEncryptedPassword        none: refuse-pap above already keeps the\n"
    "#                                 password off the line\n"
    "# promoteAlternates, custom,      none: they steer a dialling window, not\n"
    "#   previewUserPassword,            the link\n"
    "#   previewPhoneNumber\n"
    "# The server address is also kept in qv-ENTRY.phone.\n";

// Plain ASCII ranges, so letters of other scripts that QChar counts as letters are refused.
bool isAsciiAlnum(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isDottedQuad(const QString& text) {
    // inet_pton reads only up to a NUL and would let whatever follows one
    // through: nothing but digits and dots may reach it.
    for (const QChar c : text)
        if (!(c >= u'0' && c <= u'9') && c != u'.')
            return false;
    in_addr addr{};
    // inet_pton takes exactly four decimal parts, nothing else.
    return inet_pton(AF_INET, text.toLatin1().constData(), &addr) == 1;
}

// Example: "gw1.corp" passes, while "-gw.corp" fails on the leading '-'. A 64-character label
// fails on length, and "1.2.3" fails because its last label is all digits.
bool isHostName(const QString& text) {
    if (text.isEmpty() || text.size() > 253)
        return false;
    const QStringList labels = text.split(u'.');
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63)
            return false;
        // A leading '-' would read as an option of pptp.
        if (label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label)
            if (!isAsciiAlnum(c) && c != u'-')
                return false;
    }
    // "1.2.3" is no name but a short form of an address that resolvers read
    // their own way: numbers must be a whole dotted quad.
    bool numeric = true;
    // Only the last label is tested, so "10.corp" still counts as a name while "corp.10" does not.
    for (const QChar c : labels.last())
        numeric = numeric && c.isDigit();
    return !numeric;
}

void addLine(QByteArray& text, const char* line) {
    text += line;
    text += '\n';
}

} // namespace

bool OptionsFile::isValidEntryName(const QString& name) {
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name)
        if (!isAsciiAlnum(c) && c != u'_' && c != u'-')
            return false;
    return true;
}

bool OptionsFile::isValidServerAddress(const QString& address) {
    return isDottedQuad(address) || isHostName(address);
}

// The character set leaves no room for spaces, quotes or shell metacharacters, so the path can be
// joined with spaces into the pty command as one word.
bool OptionsFile::isSafePath(const QString& path) {
    if (!path.startsWith(u'/') || path.size() > 512)
        return false;
    for (const QChar c : path)
        if (!isAsciiAlnum(c) && c != u'_' && c != u'.' && c != u'/' && c != u'+' && c != u'-')
            return false;
    return true;
}

// The length limit applies to the raw UTF-8 bytes before escaping, so the quoted word can be
// longer than maxBytes. Bytes of 0x80 and above, the parts of non-ASCII characters, are copied
// unchanged. An empty value gives the word "".
std::optional<QByteArray> OptionsFile::quoteWord(const QString& value, int maxBytes) {
    const QByteArray bytes = value.toUtf8();
    if (bytes.size() > maxBytes)
        return std::nullopt;
    QByteArray word;
    word.reserve(bytes.size() + 2);
    word += '"';
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // A NUL or a newline would end the string or the option line, so neither can be carried
        // and the whole value is refused.
        if (c == '\0' || c == '\n')
            return std::nullopt;
        if (c == '\\' || c == '"') {
            word += '\\';
            word += ch;
        } else if (c < 0x20 || c == 0x7f) {
            // Always three digits, so a digit after it stays a character.
            word += '\\';
            // Example: a tab (0x09) becomes \011, since (9>>6)&7 is 0, (9>>3)&7 is 1 and 9&7 is 1.
            word += char('0' + ((c >> 6) & 7));
            word += char('0' + ((c >> 3) & 7));
            word += char('0' + (c & 7));
        } else {
            word += ch;
        }
    }
    word += '"';
    return word;
}

// Example: entry "work" gives link name "qv-work", options file "<peers>/qv-work" and address file
// "<peers>/qv-work.phone".
QString OptionsFile::linkName(const QString& entryName) {
    return QStringLiteral("qv-") + entryName;
}

QString OptionsFile::path(const QString& peersDir, const QString& entryName) {
    return peersDir + u'/' + linkName(entryName);
}

QString OptionsFile::phoneNumberPath(const QString& peersDir, const QString& entryName) {
    return path(peersDir, entryName) + QStringLiteral(".phone");
}

OptionsFile::Rendered OptionsFile::render(const QString& entryName, const DialEntry& entry,
                                          const QString& pptpProgram) {
    if (!isValidEntryName(entryName))
        return {Error::InvalidName, {}};
    if (!isValidServerAddress(entry.localPhoneNumber))
        return {Error::InvalidServer, {}};
    std::optional<QByteArray> user;
    std::optional<QByteArray> password;
    // Credentials are written only when at least one is given, and then both are, so an empty user
    // name with a password still gives user "". Either one over 255 UTF-8 bytes, or holding a NUL
    // or newline, refuses the entry.
    if (!entry.userName.isEmpty() || !entry.password.isEmpty()) {
        user = quoteWord(entry.userName, kMaxCredentialBytes);
        password = quoteWord(entry.password, kMaxCredentialBytes);
        if (!user || !password)
            return {Error::InvalidCredential, {}};
    }
    std::optional<QByteArray> pty;
    // L2TP entries get no pty, so pptpProgram is neither checked nor used for them.
    if (!entry.isL2tp()) {
        if (!isSafePath(pptpProgram))
            return {Error::InvalidProgramPath, {}};
        pty = quoteWord(pptpProgram + u' ' + entry.localPhoneNumber +
                        QStringLiteral(" --nolaunchpppd --nohostroute"));
        if (!pty)
            return {Error::InvalidProgramPath, {}};
    }

    // The Latin-1 conversion is exact because isValidEntryName allowed only ASCII.
    const QByteArray link = linkName(entryName).toLatin1();
    QByteArray text = kHeader;
    // logfd 2: pppd's own messages (an account refused, a hang-up) land in
    // the link's log beside those of pptp or xl2tpd.
    for (const char* option : {"nodetach", "logfd 2", "noauth", "refuse-eap", "noipdefault"})
        addLine(text, option);
    // linkname gives the link the name that LinkInterface::pidFilePath and the dialer's pid-file
    // lookups are built from.
    text += "linkname " + link + '\n';
    text += "ipparam " + link + '\n';
    for (const char* option :
         {"lcp-echo-interval 10", "lcp-echo-failure 3", "maxfail 1", "mtu 1400", "mru 1400"})
        addLine(text, option);
    if (entry.remoteDefaultGateway) {
        // The link carries everything while it is up, whatever route was there.
        addLine(text, "defaultroute");
        addLine(text, "replacedefaultroute");
    }
    if (!entry.ipHeaderCompression) {
        addLine(text, "novj");
        addLine(text, "novjccomp");
    }
    if (!entry.softwareCompression) {
        addLine(text, "nobsdcomp");
        addLine(text, "nodeflate");
    }
    if (!entry.requirePap)
        addLine(text, "refuse-pap");
    if (!entry.requireChap)
        addLine(text, "refuse-chap");
    if (!entry.requireMsChap)
        addLine(text, "refuse-mschap");
    if (!entry.requireMsChap2)
        addLine(text, "refuse-mschap-v2");
    // The default case covers optional encryption: without requireDataEncryption no MPPE option is
    // written at all.
    switch (entry.encryptionType) {
    case DialEntry::EncryptionMaximum:
        addLine(text, "require-mppe-128");
        break;
    case DialEntry::EncryptionRequire:
        addLine(text, "require-mppe");
        break;
    case DialEntry::EncryptionNone:
        addLine(text, entry.requireDataEncryption ? "require-mppe" : "nomppe");
        break;
    default: // optional
        if (entry.requireDataEncryption)
            addLine(text, "require-mppe");
        break;
    }
    // Zero or a negative value writes no idle option.
    if (entry.idleDisconnectSeconds > 0)
        text += "idle " + QByteArray::number(entry.idleDisconnectSeconds) + '\n';
    if (user) {
        text += "user " + *user + '\n';
        text += "password " + *password + '\n';
    }
    // The pty option begins a line of its own; PppdDialer::dial tells PPTP from L2TP by searching
    // the text for "\npty ".
    if (pty)
        text += "pty " + *pty + '\n';
    return {Error::None, text};
}

// The address file is written before the options file. By the time the options file exists, which
// is what exists and readPhoneNumber test first, the address beside it is already in place. A
// failure of either write gives WriteFailed.
OptionsFile::Error OptionsFile::write(const QString& peersDir, const QString& entryName,
                                      const DialEntry& entry, const QString& pptpProgram) {
    const Rendered rendered = render(entryName, entry, pptpProgram);
    if (rendered.error != Error::None)
        return rendered.error;
    if (!PrivateFile::write(phoneNumberPath(peersDir, entryName),
                            entry.localPhoneNumber.toLatin1() + '\n') ||
        !PrivateFile::write(path(peersDir, entryName), rendered.text))
        return Error::WriteFailed;
    return Error::None;
}

std::optional<QString> OptionsFile::readPhoneNumber(const QString& peersDir,
                                                    const QString& entryName) {
    if (!isValidEntryName(entryName) || !exists(peersDir, entryName))
        return std::nullopt;
    const std::optional<QByteArray> text = PrivateFile::read(phoneNumberPath(peersDir, entryName));
    // The file must end with the newline that write adds, so a file without it is refused. The
    // address is checked again after the newline is cut off.
    if (!text || !text->endsWith('\n'))
        return std::nullopt;
    const QString address = QString::fromLatin1(text->chopped(1));
    if (!isValidServerAddress(address))
        return std::nullopt;
    return address;
}

bool OptionsFile::exists(const QString& peersDir, const QString& entryName) {
    return isValidEntryName(entryName) && QFile::exists(path(peersDir, entryName));
}

// The address file is removed whether or not that succeeds; only the options file's removal
// decides the result.
bool OptionsFile::remove(const QString& peersDir, const QString& entryName) {
    if (!exists(peersDir, entryName))
        return false;
    QFile::remove(phoneNumberPath(peersDir, entryName));
    return QFile::remove(path(peersDir, entryName));
}

} // namespace qv
