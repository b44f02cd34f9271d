/*
 * Unit tests for the connection helpers the engine uses. They cover entry names and unique ids
 * built from a dial time, traffic and online-time texts, dial error texts and codes, dial entry
 * properties, and the splitting and weighting of relay candidates.
 */
#include "catalogue/cataloguesupport.h"
#include "connection/dialtexts.h"
#include "connection/entryproperties.h"
#include "connection/linkstamps.h"
#include "connection/relaycandidates.h"
#include "core/linelist.h"
#include "host/fielddecoding.h"
#include "support/fixedclock.h"

#include <gtest/gtest.h>

using namespace qv;

// From the expected texts: month and day take two digits, hour, minute and second no padding, and
// milliseconds at least two. So 09:05:07.042 on 14 December gives 12, 14, 9, 5, 7, 42.
TEST(LinkStamps, EntryNameAndUniqueIdFromTheDialStart) {
    test::FixedRandom random;
    // The unique id is the year, the entry name and these eight draws as digits.
    random.draws = {3, 1, 4, 1, 5, 9, 2, 6};
    const QDateTime at(QDate(2026, 12, 14), QTime(9, 5, 7, 42));
    EXPECT_EQ(linkstamps::entryname(at), "121495742");
    EXPECT_EQ(linkstamps::uniqueid(at, random), "202612149574231415926");
    EXPECT_EQ(linkstamps::entryname(QDateTime(QDate(2026, 1, 2), QTime(13, 45, 59, 5))),
              "0102134559"
              "05");
    EXPECT_EQ(linkstamps::entryname(QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0, 123))),
              "0102000123");
}

// Bytes become kilobytes by dividing by 1000 and rounding half to even, so 1500 and 2500 both give
// 2 and 3500 gives 4. Online time drops whole days, so 25 h shows as 01:00:00.
TEST(DialTexts, TrafficRoundsHalfToEvenAndDropsWholeDays) {
    struct Case {
        quint32 bytes;
        quint64 kb;
    } const cases[] = {{1500, 2}, {2500, 2}, {1499, 1}, {3500, 4}, {0, 0}, {4294967295u, 4294967}};
    for (const auto& c : cases)
        EXPECT_EQ(dialtexts::kilobytes(c.bytes), c.kb) << c.bytes;
    EXPECT_EQ(dialtexts::onlinetime((3600 + 120 + 3) * 1000LL), "01:02:03");
    EXPECT_EQ(dialtexts::onlinetime(25 * 3600 * 1000LL), "01:00:00");
    EXPECT_EQ(dialtexts::traffic(2, 1500, 2500, 3723000), "Data:2KB/2KB  Time:01:02:03");
    EXPECT_EQ(dialtexts::traffic(1, 1500, 2500, 3723000),
              QStringLiteral("已加速:2KB/2KB  在线时间:01:02:03"));
}

// Language 2 gives the English reasons and 1 the Chinese ones.
TEST(DialTexts, ErrorReasonsByCode) {
    struct Case {
        int code;
        const char* english;
    } const cases[] = {
        {930, "Error:930 cannot be authenticated"},
        {691, "Error:691 Username or password cannot be verified"},
        {619, "Error:619 May your network to limit or the line fault"},
        {633, "Error:633 System fault, please open the client or restart the computer"},
        {720, "Error:720 Unable to connect, please replace the line"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialtexts::dialerror(2, c.code), c.english);
    EXPECT_EQ(dialtexts::dialerror(1, 691), QStringLiteral("错误：691 用户名和密码无法验证"));
    // 602 and 1000 count as dial error codes, while 601 and 8193 do not.
    EXPECT_TRUE(dialtexts::dialerrorcode(602));
    EXPECT_TRUE(dialtexts::dialerrorcode(1000));
    EXPECT_FALSE(dialtexts::dialerrorcode(601));
    EXPECT_FALSE(dialtexts::dialerrorcode(8193));
}

// The arguments are the L2TP flag, the encryption box, the language, the server address and the
// account. With the box on, PPTP gets maximum encryption and only MS-CHAP v2. L2TP gets optional
// encryption with all four schemes. Language 2 names the device in English.
TEST(EntryProperties, TheTwoEncryptionRowsAndTheDeviceByLanguage) {
    const DialEntry enhanced = entryproperties(false, true, 2, "10.0.0.1", "u", "p");
    EXPECT_EQ(enhanced.deviceName, "WAN Miniport (PPTP)");
    EXPECT_EQ(enhanced.vpnStrategy, DialEntry::StrategyPptpFirst);
    EXPECT_EQ(enhanced.encryptionType, DialEntry::EncryptionMaximum);
    EXPECT_TRUE(enhanced.requireMsChap2);
    EXPECT_FALSE(enhanced.requirePap || enhanced.requireChap || enhanced.requireMsChap);
    EXPECT_TRUE(enhanced.requireDataEncryption && enhanced.requireEncryptedPassword);
    EXPECT_TRUE(enhanced.remoteDefaultGateway);

    // The box with an L2TP dial takes the optional row.
    const DialEntry l2tp = entryproperties(true, true, 1, "10.0.0.1", "u", "p");
    EXPECT_EQ(l2tp.deviceName, QStringLiteral("WAN 微型端口 (L2TP)"));
    EXPECT_EQ(l2tp.vpnStrategy, DialEntry::StrategyL2tpOnly);
    EXPECT_EQ(l2tp.encryptionType, DialEntry::EncryptionOptional);
    EXPECT_TRUE(l2tp.requirePap && l2tp.requireChap && l2tp.requireMsChap && l2tp.requireMsChap2);

    const DialEntry plain = entryproperties(false, false, 3, "10.0.0.1", "u", "p");
    EXPECT_EQ(plain.encryptionType, DialEntry::EncryptionOptional);
    EXPECT_EQ(plain.localPhoneNumber, "10.0.0.1");
}

// Splitting follows the delimited string list rules. Blanks split as well as the delimiter, quotes
// keep blanks, a doubled quote inside quotes yields one quote, and an empty text gives no items.
TEST(RelayCandidates, DelimitedItemsFollowTheStringListRules) {
    struct Case {
        const char* name;
        const char* text;
        QStringList items;
    } const cases[] = {
        {"plain", "A|B", {"A", "B"}},
        {"blanks separate too", "A B|C", {"A", "B", "C"}},
        {"empty between delimiters", "A||B", {"A", "", "B"}},
        {"trailing delimiter", "A|", {"A", ""}},
        {"quoted keeps blanks", "\"A B\"|C", {"A B", "C"}},
        {"doubled quote", "\"A\"\"B\"", {"A\"B"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(delimitedItems(QString::fromUtf8(c.text), u'|'), c.items) << c.name;
}

// Alternatives are split on & and their words on |, and a line matches an alternative when its
// name holds every word. With A|B&C, AB matches A|B, ABC matches both alternatives and so appears
// twice, C matches C, and A matches neither. RelayABC, with 2 in its second status field, appears
// in no result. Each entry is the address, the mark and the first status field.
TEST(RelayCandidates, EveryMatchingAlternativeWeightsTheDraw) {
    auto line = [](const char* address, const char* status) {
        return test::encodeline(address) + ",99%,1," + status + ",";
    };
    const LineList lines =
        LineList::parse("[X]\nAB=" + line("10.0.0.1", "1|1") + "\nABC=" + line("10.0.0.2", "2|1") +
                        "\nC=" + line("10.0.0.3", "3|1") + "\nA=" + line("10.0.0.4", "1|1") +
                        "\nRelayABC=" + line("10.0.0.9", "1|2") + "\n");
    EXPECT_EQ(relaycandidates(lines, "A|B&C", DecodingKeys{}),
              (QStringList{"10.0.0.1,1,1", "10.0.0.2,1,2", "10.0.0.2,1,2", "10.0.0.3,1,3"}));
    // An alternative without words takes every line; an empty word none.
    EXPECT_EQ(relaycandidates(lines, "A||B", DecodingKeys{}).size(), 0);
    // C matches ABC and C, and the empty alternative adds the four other non-relay lines.
    EXPECT_EQ(relaycandidates(lines, "C&", DecodingKeys{}).size(), 2 + 4);
}
