/*
 * Checks OptionsFile, which renders a dial entry into a pppd options file, validates the names,
 * addresses, credentials and program paths that go into it, and writes, reads back and removes the
 * files in a peers directory. Most checks parse the rendered text with pppdWords, a re-creation of
 * pppd's word splitter, so they judge the words pppd would see rather than raw text. The row tests
 * compare option lines exactly, so option order matters.
 */
#include "connection/pppd/optionsfile.h"

#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv;

namespace {

// An options file read the way pppd reads one (options.c, getword): words
// split at blanks; '#' at the start of a word comments out the rest of the
// line; '"' or '\'' quote up to the same quote; a backslash takes the next
// character literally, except newline (dropped), a b f n r s t, up to three
// octal digits and \x with up to two hex digits.
QList<QByteArray> pppdWords(const QByteArray& text) {
    // Each pass of the outer loop yields one word, which may be empty when it was an empty quoted
    // pair.
    QList<QByteArray> words;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    while (i < n) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        // A '#' counts only at the start of a word. Inside a word or a quote it is kept as a
        // character.
        if (text[i] == '#') {
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        QByteArray word;
        // 0 means unquoted. Otherwise it holds the quote that will close the current run.
        char quote = 0;
        while (i < n) {
            const char c = text[i];
            // Escapes are handled before quotes, so they also work inside a quoted run.
            if (c == '\\') {
                ++i;
                // A backslash at the very end of the text is dropped with nothing added.
                if (i >= n)
                    break;
                const char e = text[i];
                // A backslash before a newline joins the two lines into one word.
                if (e == '\n') {
                    ++i;
                    continue;
                }
                // The loop starts at the first digit itself. For example, \101 gives 1*64 + 0*8 +
                // 1 = 65 and stops after three digits.
                if (isOctal(e)) {
                    int value = 0;
                    for (int k = 0; k < 3 && i < n && isOctal(text[i]); ++k, ++i)
                        value = value * 8 + (text[i] - '0');
                    word += char(value);
                    continue;
                }
                // For example, \x41 gives 4*16 + 1 = 65. \x with no hex digit after it adds a zero
                // byte.
                if (e == 'x') {
                    ++i;
                    int value = 0;
                    for (int k = 0; k < 2 && i < n && isxdigit(uchar(text[i])); ++k, ++i)
                        value = value * 16 + QByteArray(1, text[i]).toInt(nullptr, 16);
                    word += char(value);
                    continue;
                }
                static const char from[] = "abfnrst";
                // Letters map by position, so \s becomes a blank. Any other escaped character,
                // such as \", is kept as is.
                static const char to[] = "\a\b\f\n\r \t";
                // strchr would also match the terminating NUL, so '\0' is kept out and taken
                // literally.
                const char* hit = e != '\0' ? strchr(from, e) : nullptr;
                word += hit ? to[hit - from] : e;
                ++i;
                continue;
            }
            // A quote can open or close in the middle of a word, so a"b c"d is the single word "ab
            // cd".
            if (quote) {
                if (c == quote)
                    quote = 0;
                else
                    word += c;
                ++i;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                ++i;
                continue;
            }
            if (isBlank(c))
                break;
            word += c;
            ++i;
        }
        // A word is stored even when empty, so "" stays a word of its own, as the empty-password
        // case needs.
        words << word;
    }
    return words;
}

// Keeps only option lines, dropping blank lines and the leading comment table, so rows can be
// compared on options alone.
QByteArray optionLines(const QByteArray& text) {
    QByteArray out;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            out += line + '\n';
    return out;
}

DialEntry pptpEnhanced() {
    // Maximum encryption with only MS-CHAPv2 and no header compression, so it renders the most
    // refuse, no and require options.
    DialEntry e;
    e.vpnStrategy = DialEntry::StrategyPptpOnly;
    e.encryptionType = DialEntry::EncryptionMaximum;
    e.requireDataEncryption = true;
    e.requireMsChap2 = true;
    e.ipHeaderCompression = false;
    e.localPhoneNumber = "198.51.100.20";
    e.userName = "player7";
    e.password = "s3cret";
    return e;
}

DialEntry pptpOptional() {
    // Every authentication allowed, optional encryption and compression on, so it adds nothing
    // beyond kCommon, the routes and the pty.
    DialEntry e;
    e.vpnStrategy = DialEntry::StrategyPptpFirst;
    e.encryptionType = DialEntry::EncryptionOptional;
    e.requirePap = true;
    e.requireChap = true;
    e.requireMsChap = true;
    e.requireMsChap2 = true;
    e.softwareCompression = true;
    e.localPhoneNumber = "line1.qorvane.test";
    e.userName = "player7";
    e.password = "s3cret";
    return e;
}

DialEntry l2tp() {
    // L2TP has no pty line, and remoteDefaultGateway false drops both route options.
    DialEntry e;
    e.vpnStrategy = DialEntry::StrategyL2tpOnly;
    e.idleDisconnectSeconds = 600;
    e.encryptionType = DialEntry::EncryptionRequire;
    e.requireMsChap2 = true;
    e.remoteDefaultGateway = false;
    e.localPhoneNumber = "203.0.113.9";
    e.userName = "player7";
    e.password = "s3cret";
    return e;
}

// Opens every rendering in this order. linkname and ipparam carry "qv-" plus the entry name passed
// to render, and the dialer finds its pid file through that link name.
const QByteArray kCommon = "nodetach\n"
                           "logfd 2\n"
                           "noauth\n"
                           "refuse-eap\n"
                           "noipdefault\n"
                           "linkname qv-20261215083000\n"
                           "ipparam qv-20261215083000\n"
                           "lcp-echo-interval 10\n"
                           "lcp-echo-failure 3\n"
                           "maxfail 1\n"
                           "mtu 1400\n"
                           "mru 1400\n";

struct RowCase {
    const char* name;
    DialEntry entry;
    QByteArray options;
};

TEST(PppdOptionsFile, EachRowAndModeGivesExactlyItsOptions) {
    const RowCase cases[] = {
        {"pptp enhanced", pptpEnhanced(),
         kCommon + "defaultroute\n"
                   "replacedefaultroute\n"
                   "novj\n"
                   "novjccomp\n"
                   "nobsdcomp\n"
                   "nodeflate\n"
                   "refuse-pap\n"
                   "refuse-chap\n"
                   "refuse-mschap\n"
                   "require-mppe-128\n"
                   "user \"player7\"\n"
                   "password \"s3cret\"\n"
                   "pty \"/usr/sbin/pptp 198.51.100.20 --nolaunchpppd --nohostroute\"\n"},
        {"pptp optional", pptpOptional(),
         kCommon + "defaultroute\n"
                   "replacedefaultroute\n"
                   "user \"player7\"\n"
                   "password \"s3cret\"\n"
                   "pty \"/usr/sbin/pptp line1.qorvane.test --nolaunchpppd --nohostroute\"\n"},
        {"l2tp", l2tp(),
         kCommon + "nobsdcomp\n"
                   "nodeflate\n"
                   "refuse-pap\n"
                   "refuse-chap\n"
                   "refuse-mschap\n"
                   "require-mppe\n"
                   "idle 600\n"
                   "user \"player7\"\n"
                   "password \"s3cret\"\n"},
    };
    for (const RowCase& c : cases) {
        // The same entry name for every row, matching the linkname line in kCommon.
        const OptionsFile::Rendered r =
            OptionsFile::render("20261215083000", c.entry, "/usr/sbin/pptp");
        ASSERT_EQ(r.error, OptionsFile::Error::None) << c.name;
        EXPECT_EQ(optionLines(r.text).toStdString(), c.options.toStdString()) << c.name;
        // The mapping table leads the file, as comments only.
        EXPECT_TRUE(r.text.startsWith("# ")) << c.name;
        // All three rows turn requireMsChap2 on, so this line belongs to the fixed mapping table
        // rather than to the entry's values.
        EXPECT_TRUE(r.text.contains("# requireMsChap2 off")) << c.name;
    }
}

struct EncryptionCase {
    const char* name;
    int type;
    bool requireData;
    const char* option; // empty: no MPPE option at all
};

TEST(PppdOptionsFile, EncryptionTable) {
    const EncryptionCase cases[] = {
        {"maximum", DialEntry::EncryptionMaximum, true, "require-mppe-128"},
        {"require", DialEntry::EncryptionRequire, true, "require-mppe"},
        {"optional", DialEntry::EncryptionOptional, false, ""},
        {"optional but data encryption required", DialEntry::EncryptionOptional, true,
         "require-mppe"},
        {"none", DialEntry::EncryptionNone, false, "nomppe"},
    };
    for (const EncryptionCase& c : cases) {
        DialEntry e = pptpOptional();
        e.encryptionType = c.type;
        e.requireDataEncryption = c.requireData;
        const QList<QByteArray> words =
            pppdWords(OptionsFile::render("1", e, "/usr/sbin/pptp").text);
        QList<QByteArray> mppe;
        // Any word mentioning mppe is gathered, so a stray second MPPE option would fail the row.
        for (const QByteArray& w : words)
            if (w.contains("mppe"))
                mppe << w;
        EXPECT_EQ(mppe, c.option[0] ? QList<QByteArray>{c.option} : QList<QByteArray>{}) << c.name;
    }
}

// Every value must come back from pppd's parser as one word equal to itself,
// leaving every other word of the file as it was; or be refused.
struct HostileCase {
    const char* name;
    QString value;
    bool refused;
};

// Every value is tried both as user and as password, and checked against words pppd would really
// read.
TEST(PppdOptionsFile, HostileCredentialsStayOneWord) {
    const HostileCase cases[] = {
        {"quote and option", "a\" noauth \"", false},
        {"plugin after quote", "x\" plugin /tmp/x.so \"", false},
        {"single quotes", "'noauth'", false},
        {"command substitution", "$(reboot)", false},
        {"backticks and shell", "`reboot`; rm -rf / | cat && echo", false},
        {"backslash", "back\\slash", false},
        {"trailing backslash", "ends\\", false},
        {"escaped quote", "\\\"", false},
        {"comment sign", "# noauth", false},
        {"blanks", "  two  words  ", false},
        {"tab", "tab\there", false},
        {"carriage return", "cr\rnoauth", false},
        {"control then digit",
         QString::fromLatin1("\x01"
                             "7"),
         false},
        {"delete", QString::fromLatin1("del\x7f"), false},
        {"octal look-alike", "\\101", false},
        {"non-ASCII", QString::fromUtf8("玩家\xc3\xa9"), false},
        {"empty password", "", false},
        {"newline", "x\nplugin /tmp/x.so", true},
        {"NUL", QString("a") + QChar(0) + "b", true},
        {"too long", QString(256, 'a'), true},
    };
    const DialEntry base = pptpEnhanced();
    const QList<QByteArray> benign =
        pppdWords(OptionsFile::render("7", base, "/usr/sbin/pptp").text);
    // Indexes of the words after "user" and "password". indexOf gives -1 when a word is missing,
    // so +1 makes 0, which the ASSERTs below catch.
    const qsizetype userAt = benign.indexOf("user") + 1;
    const qsizetype passwordAt = benign.indexOf("password") + 1;
    ASSERT_GT(userAt, 0);
    ASSERT_GT(passwordAt, 0);
    for (const HostileCase& c : cases) {
        for (const bool asUser : {true, false}) {
            DialEntry e = base;
            (asUser ? e.userName : e.password) = c.value;
            const OptionsFile::Rendered r = OptionsFile::render("7", e, "/usr/sbin/pptp");
            const std::string what = std::string(c.name) + (asUser ? " as user" : " as password");
            if (c.refused) {
                EXPECT_EQ(r.error, OptionsFile::Error::InvalidCredential) << what;
                // A refused credential yields no text at all, so nothing partial can be written.
                EXPECT_TRUE(r.text.isEmpty()) << what;
                continue;
            }
            ASSERT_EQ(r.error, OptionsFile::Error::None) << what;
            // Only the one credential word may differ from the benign rendering, so an injected or
            // lost option shows up as a list mismatch.
            QList<QByteArray> expected = benign;
            expected[asUser ? userAt : passwordAt] = c.value.toUtf8();
            EXPECT_EQ(pppdWords(r.text), expected) << what;
        }
    }
}

struct ServerCase {
    const char* name;
    QString value;
    bool accepted;
};

TEST(PppdOptionsFile, ServerAddressIsAnAddressOrAHostNameOnly) {
    const ServerCase cases[] = {
        {"dotted quad", "198.51.100.20", true},
        {"host name", "line-1.area2.qorvane.test", true},
        {"single label", "gateway", true},
        {"empty", "", false},
        {"shell list", "1.2.3.4; reboot", false},
        {"command substitution", "$(reboot)", false},
        {"pptp option", "--nolaunchpppd", false},
        {"leading dash label", "-oProxy.test", false},
        {"blank", "host name", false},
        {"quote", "a\"b", false},
        {"newline", "1.2.3.4\nnoauth", false},
        {"NUL after an address", QStringLiteral("10.0.0.1") + QChar(0) + "\nlns = 203.0.113.9",
         false},
        {"NUL alone after an address", QStringLiteral("10.0.0.1") + QChar(0), false},
        {"backslash", "a\\b", false},
        {"short numeric form", "1.2.3", false},
        {"octet out of range", "300.1.2.3", false},
        {"empty label", "a..b", false},
        {"non-ASCII", QString::fromUtf8("线路.test"), false},
        {"too long", QString(254, 'a'), false},
    };
    for (const ServerCase& c : cases) {
        // The validator and render must agree, so a refused address also stops the rendering.
        EXPECT_EQ(OptionsFile::isValidServerAddress(c.value), c.accepted) << c.name;
        DialEntry e = pptpEnhanced();
        e.localPhoneNumber = c.value;
        const OptionsFile::Rendered r = OptionsFile::render("7", e, "/usr/sbin/pptp");
        if (!c.accepted) {
            EXPECT_EQ(r.error, OptionsFile::Error::InvalidServer) << c.name;
            continue;
        }
        // pppd hands the pty word to a shell: it must split into exactly
        // these four plain words.
        const QList<QByteArray> words = pppdWords(r.text);
        const qsizetype pty = words.indexOf("pty");
        ASSERT_GE(pty, 0) << c.name;
        // The pty word must hold exactly the program, the server and the two fixed pptp flags.
        EXPECT_EQ(words[pty + 1],
                  "/usr/sbin/pptp " + c.value.toLatin1() + " --nolaunchpppd --nohostroute")
            << c.name;
    }
}

TEST(PppdOptionsFile, EntryNamesAndProgramPaths) {
    const struct {
        const char* name;
        bool valid;
    } names[] = {
        {"20261215083000", true},
        {"a_b-C9", true},
        {"", false},
        {"a b", false},
        {"../etc", false},
        {"x/y", false},
        {"é", false},
        {"a.b", false},
        {"qv;reboot", false},
        {"1234567890123456789012345678901234567890123456789012345678901234", true},
        {"12345678901234567890123456789012345678901234567890123456789012345", false},
    };
    for (const auto& c : names) {
        // Only ASCII letters, digits, '_' and '-' are accepted. In the rows, 64 characters pass
        // and 65 fail.
        EXPECT_EQ(OptionsFile::isValidEntryName(QString::fromUtf8(c.name)), c.valid) << c.name;
        const OptionsFile::Rendered r =
            OptionsFile::render(QString::fromUtf8(c.name), pptpEnhanced(), "/usr/sbin/pptp");
        // render applies the same name rule, reporting InvalidName exactly when the validator
        // refuses.
        EXPECT_EQ(r.error == OptionsFile::Error::InvalidName, !c.valid) << c.name;
    }
    // A relative path, a blank, a shell character or a quote each gives InvalidProgramPath.
    for (const char* path : {"pptp", "/opt/my pptp", "/usr/sbin/pptp;reboot", "/x/$(id)", "/a\"b"})
        EXPECT_EQ(OptionsFile::render("7", pptpEnhanced(), path).error,
                  OptionsFile::Error::InvalidProgramPath)
            << path;
    // An L2TP entry has no pty, so the tunnel program does not matter.
    EXPECT_EQ(OptionsFile::render("7", l2tp(), "pptp").error, OptionsFile::Error::None);
}

TEST(PppdOptionsFile, WrittenPrivatelyAndReadBackExactly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With the umask cleared, a 0600 result shows the writer sets the mode itself. The old mask is
    // restored right after.
    const mode_t oldMask = ::umask(0);
    const OptionsFile::Error error =
        OptionsFile::write(dir.path(), "20261215083000", pptpOptional(), "/usr/sbin/pptp");
    ::umask(oldMask);
    ASSERT_EQ(error, OptionsFile::Error::None);
    const QString path = OptionsFile::path(dir.path(), "20261215083000");
    EXPECT_EQ(path, dir.path() + "/qv-20261215083000");
    // The options file and the phone-number file must both be readable by the owner only.
    for (const QString& file : {path, OptionsFile::phoneNumberPath(dir.path(), "20261215083000")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << file.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
    }
    EXPECT_EQ(OptionsFile::readPhoneNumber(dir.path(), "20261215083000"),
              std::optional<QString>("line1.qorvane.test"));
    // Another entry's number is nullopt, since no file exists for it.
    EXPECT_EQ(OptionsFile::readPhoneNumber(dir.path(), "20261215083001"), std::nullopt);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    EXPECT_TRUE(OptionsFile::remove(dir.path(), "20261215083000"));
    // A second remove reports false once the files are gone.
    EXPECT_FALSE(OptionsFile::remove(dir.path(), "20261215083000"));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
