// The pppd options file written with hostile values: a user name, password,
// server address, tunnel program and entry name from the input. Read back by
// pppd's own word rules, the file must hold exactly the options of the same
// entry with harmless values, each hostile value as one word equal to it.
// What the writer refuses must be something a word cannot carry.

#include "connection/dialentry.h"
#include "connection/pppd/optionsfile.h"
#include "fuzzsupport.h"

#include <cctype>
#include <optional>
#include <vector>

using namespace qv;

namespace {

// pppd's longest word (options.c, MAXWORDLEN); longer ones are cut.
constexpr size_t kMaxWord = 1024;

bool isOctal(int c) {
    return c >= '0' && c <= '7';
}

bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The words of an options file as pppd's getword() reads them: blanks
// separate words, "#" starts a comment outside a word, a backslash escapes
// (C escapes, \s, octal and \x), and quoted sections may sit anywhere in a
// word. None for a quote left open.
std::optional<std::vector<QByteArray>> words(const QByteArray& text) {
    std::vector<QByteArray> result;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto at = [&](qsizetype k) { return k < n ? int(static_cast<unsigned char>(text[k])) : -1; };
    for (;;) {
        // Blanks and comments before the word; backslash-newline is nothing.
        bool comment = false;
        bool escape = false;
        int c = -1;
        for (;;) {
            c = at(i++);
            if (c < 0)
                break;
            if (c == '\n') {
                if (!escape)
                    comment = false;
                escape = false;
                continue;
            }
            if (comment)
                continue;
            if (escape)
                break;
            if (c == '\\') {
                escape = true;
                continue;
            }
            if (c == '#') {
                comment = true;
                continue;
            }
            if (!isSpace(c))
                break;
        }
        if (c < 0)
            return result;
        QByteArray word;
        int quoted = 0;
        while (c >= 0) {
            if (escape) {
                escape = false;
                if (c == '\n') {
                    c = at(i++);
                    continue;
                }
                int value = c;
                bool got = false;
                switch (c) {
                case 'a':
                    value = '\a';
                    break;
                case 'b':
                    value = '\b';
                    break;
                case 'f':
                    value = '\f';
                    break;
                case 'n':
                    value = '\n';
                    break;
                case 'r':
                    value = '\r';
                    break;
                case 's':
                    value = ' ';
                    break;
                case 't':
                    value = '\t';
                    break;
                default:
                    if (isOctal(c)) {
                        value = 0;
                        for (int k = 0; k < 3 && isOctal(c); ++k) {
                            value = (value << 3) + (c & 7);
                            c = at(i++);
                        }
                        got = true;
                    } else if (c == 'x') {
                        value = 0;
                        c = at(i++);
                        for (int k = 0; k < 2 && std::isxdigit(c); ++k) {
                            value = (value << 4) +
                                    (std::isdigit(c) ? c - '0' : (std::toupper(c) - 'A' + 10));
                            c = at(i++);
                        }
                        got = true;
                    }
                }
                word += char(value);
                if (!got)
                    c = at(i++);
                continue;
            }
            if (c == '\\') {
                escape = true;
                c = at(i++);
                continue;
            }
            if (quoted) {
                if (c == quoted) {
                    quoted = 0;
                    c = at(i++);
                    continue;
                }
            } else if (c == '"' || c == '\'') {
                quoted = c;
                c = at(i++);
                continue;
            } else if (isSpace(c)) {
                --i; // the blank is read again before the next word
                break;
            }
            word += char(c);
            c = at(i++);
        }
        if (quoted)
            return std::nullopt;
        if (size_t(word.size()) >= kMaxWord)
            return std::nullopt;
        result.push_back(word);
    }
}

bool carriable(const QString& value, int maxBytes) {
    const QByteArray bytes = value.toUtf8();
    return bytes.size() <= maxBytes && !bytes.contains('\0') && !bytes.contains('\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    DialEntry entry;
    const QString entryName = fuzz::nextPart(input, 80);
    entry.localPhoneNumber = fuzz::nextPart(input, 300);
    const QString program = fuzz::nextPart(input, 600);
    entry.userName = fuzz::nextPart(input, 600);
    entry.vpnStrategy = input.ConsumeIntegralInRange(0, 4);
    entry.encryptionType = input.ConsumeIntegralInRange(0, 3);
    entry.requireDataEncryption = input.ConsumeBool();
    entry.remoteDefaultGateway = input.ConsumeBool();
    entry.idleDisconnectSeconds = input.ConsumeIntegralInRange(-5, 100000);
    entry.password = fuzz::lastPart(input);

    const OptionsFile::Rendered hostile = OptionsFile::render(entryName, entry, program);
    if (hostile.error != OptionsFile::Error::None) {
        switch (hostile.error) {
        case OptionsFile::Error::InvalidName:
            QV_FUZZ_CHECK(!OptionsFile::isValidEntryName(entryName));
            break;
        case OptionsFile::Error::InvalidServer:
            QV_FUZZ_CHECK(!OptionsFile::isValidServerAddress(entry.localPhoneNumber));
            break;
        case OptionsFile::Error::InvalidCredential:
            QV_FUZZ_CHECK(!carriable(entry.userName, 255) || !carriable(entry.password, 255));
            break;
        default:
            QV_FUZZ_CHECK(!entry.isL2tp());
            break;
        }
        return 0;
    }
    // The accepted names and addresses are plain: nothing a shell or pppd
    // reads specially.
    for (const QChar c : entry.localPhoneNumber + entryName)
        QV_FUZZ_CHECK(c.isLetterOrNumber() ? c.unicode() < 0x80
                                           : (c == u'.' || c == u'-' || c == u'_'));

    DialEntry harmless = entry;
    const bool credentials = !entry.userName.isEmpty() || !entry.password.isEmpty();
    harmless.userName = credentials ? QStringLiteral("u") : QString();
    harmless.password = credentials ? QStringLiteral("p") : QString();
    const OptionsFile::Rendered reference = OptionsFile::render(entryName, harmless, program);
    QV_FUZZ_CHECK(reference.error == OptionsFile::Error::None);

    const auto got = words(hostile.text);
    const auto expected = words(reference.text);
    QV_FUZZ_CHECK(got && expected);
    QV_FUZZ_CHECK(got->size() == expected->size());
    for (size_t k = 0; k < got->size(); ++k) {
        const QByteArray& option = k > 0 ? (*expected)[k - 1] : QByteArray();
        if (credentials && option == "user")
            QV_FUZZ_CHECK((*got)[k] == entry.userName.toUtf8());
        else if (credentials && option == "password")
            QV_FUZZ_CHECK((*got)[k] == entry.password.toUtf8());
        else
            QV_FUZZ_CHECK((*got)[k] == (*expected)[k]);
    }
    // The tunnel command is one word: the program, the server and the fixed
    // flags, nothing else.
    if (!entry.isL2tp()) {
        const QByteArray pty = (program + u' ' + entry.localPhoneNumber +
                                QStringLiteral(" --nolaunchpppd --nohostroute"))
                                   .toUtf8();
        bool found = false;
        for (size_t k = 0; k + 1 < got->size(); ++k)
            found = found || ((*got)[k] == "pty" && (*got)[k + 1] == pty);
        QV_FUZZ_CHECK(found);
    }
    return 0;
}
