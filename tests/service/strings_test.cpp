/*
 * Pins the splitting rule shared by strings::pieces and the split5 and split10 members of an
 * Istrings object, and the flags of replaceall. The rule drops an empty piece that comes before a
 * delimiter but keeps the last piece even when it is empty. The fixed-size splits fill slots from
 * the start with the same pieces and clear every other slot. Each split case runs through all
 * three entry points, so they cannot drift apart.
 */
#include "core/strings.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// name doubles as the printed case name and, reduced to word characters, the test name.
struct SplitCase {
    const char* name;
    QString value;
    QString delimiter;
    QStringList pieces; // every piece the rule yields
};

// Trace "a---b" on "--": the first match at 1 gives "a", and the search resumes after it, leaving
// "-b". On "aaa" with "aa" the match at 0 gives an empty leading piece, which is dropped, leaving
// "a".
const SplitCase splitCases[] = {
    {"five fields", "a|b|c|d|e", "|", {"a", "b", "c", "d", "e"}},
    {"doubled delimiter", "a||b", "|", {"a", "b"}},
    {"leading delimiter", "|a|b", "|", {"a", "b"}},
    {"trailing delimiter", "a|b|", "|", {"a", "b", ""}},
    {"only delimiters", "|||", "|", {""}},
    {"empty value", "", "|", {""}},
    {"no delimiter", "abc", "|", {"abc"}},
    {"multi-character delimiter", "a<>b<><>c<>", "<>", {"a", "b", "c", ""}},
    {"longer delimiter than the gaps", "a---b", "--", {"a", "-b"}},
    {"overlapping delimiter", "aaa", "aa", {"a"}},
    {"seven pieces", "1|2|3|4|5|6|7", "|", {"1", "2", "3", "4", "5", "6", "7"}},
    {"spaces are kept", " a | b ", "|", {" a ", " b "}},
    {"discovery record",
     "203.0.113.5|7.3|1|http://dl.example/qv.exe|300",
     "|",
     {"203.0.113.5", "7.3", "1", "http://dl.example/qv.exe", "300"}},
    {"discovery record with an empty field",
     "203.0.113.5||1|http://dl.example/qv.exe|300",
     "|",
     {"203.0.113.5", "1", "http://dl.example/qv.exe", "300"}},
    {"comma record with an empty last field", "1.2.3.4,80,,x,", ",", {"1.2.3.4", "80", "x", ""}},
};

// Makes gtest print the case name instead of the bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitRule : public ::testing::TestWithParam<SplitCase> {};

// Expected slot contents: the first N pieces, and an empty QString in every remaining slot. With
// the seven pieces case, split5 keeps only 1 to 5.
template <std::size_t N> std::array<QString, N> expectedSlots(const QStringList& pieces) {
    std::array<QString, N> filled;
    for (std::size_t i = 0; i < N && i < std::size_t(pieces.size()); ++i)
        filled[i] = pieces[qsizetype(i)];
    return filled;
}

} // namespace

TEST_P(SplitRule, DropsEmptyPiecesBeforeADelimiterAndKeepsTheLast) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(strings::pieces(c.value, c.delimiter), c.pieces);

    const Istrings s = makestrings(c.value);
    Fields5 five;
    // The filler must be gone from every slot the pieces do not reach.
    five.fill("stale"); // every slot is cleared first
    s->split5(five, c.delimiter);
    EXPECT_EQ(five, expectedSlots<5>(c.pieces));
    Fields10 ten;
    ten.fill("stale");
    s->split10(ten, c.delimiter);
    EXPECT_EQ(ten, expectedSlots<10>(c.pieces));
    EXPECT_EQ(s->getvalue(), c.value);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, SplitRule, ::testing::ValuesIn(splitCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The third argument decides whether the result also replaces the stored value. An empty search
// text changes nothing. Without IgnoreCase, matching is exact.
TEST(ReplaceAll, ReplacesAllOrFirstWithOrWithoutCase) {
    const struct {
        QString value, find, replacement;
        int flags;
        QString result;
    } cases[] = {
        {"a-b-c", "-", "|", strings::ReplaceAll, "a|b|c"},
        {"a-b-c", "-", "|", strings::ReplaceFirst, "a|b-c"},
        {"Hello hello HELLO", "hello", "x", strings::ReplaceAll, "Hello x HELLO"},
        {"Hello hello HELLO", "hello", "x", strings::ReplaceAll | strings::IgnoreCase, "x x x"},
        {"Hello hello HELLO", "hello", "x", strings::ReplaceFirst | strings::IgnoreCase,
         "x hello HELLO"},
        {"abc", "z", "y", strings::ReplaceAll, "abc"},
        {"abc", "", "y", strings::ReplaceAll, "abc"},
        {"aa", "a", "aa", strings::ReplaceAll, "aaaa"}, // the replacement is not searched again
        {"a<>b<>c", "<>", "", strings::ReplaceAll, "abc"},
        {QStringLiteral("中文中文"), QStringLiteral("文"), "-", strings::ReplaceAll,
         QStringLiteral("中-中-")},
    };
    for (const auto& c : cases) {
        const Istrings s = makestrings(c.value);
        EXPECT_EQ(s->replaceall(c.find, c.replacement, false, c.flags), c.result)
            << c.value.toStdString() << " / " << c.find.toStdString();
        EXPECT_EQ(s->getvalue(), c.value); // without the keep flag the value stays
        // With the keep flag the stored value becomes the result.
        EXPECT_EQ(s->replaceall(c.find, c.replacement, true, c.flags), c.result);
        EXPECT_EQ(s->getvalue(), c.result);
    }
}
