/*
 * Checks how lines are ordered and painted. delaykey turns delay text into an integer key, with
 * 37000000 for anything that is not a decimal number. vt1CompareNodes and sortsbefore decide order
 * per column and direction, and LineTreeModel sorts rows and maps stable row ids to positions.
 * linepaint chooses a cell's fill from the delay and the focus flag. ps::fromentry cuts an entry
 * into its fields. The sorting tests compare the model against std::stable_sort, so ties must keep
 * their input order.
 */
#include "catalogue/linecompare.h"
#include "catalogue/linepaint.h"
#include "catalogue/linerecord.h"
#include "catalogue/linetreemodel.h"
#include "core/strings.h"
#include "host/fielddecoding.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>

using namespace qv;

namespace {

// A record with only the delay and name set; the other fields keep their defaults.
ps withdelay(const QString& delay, const QString& name = {}) {
    ps record;
    record.delay = delay;
    record.name = name;
    return record;
}

QStringList delays(const LineTreeModel& model) {
    QStringList result;
    for (int i = 0; i < model.count(); ++i)
        result << model.record(i).delay;
    return result;
}

} // namespace

// The model defaults to column 1 ascending. "NA" has key 37000000, so it goes last ascending and
// first descending.
TEST(LineCompare, SortsMeasuredDelaysBeforeUnmeasuredOnesInBothDirections) {
    LineTreeModel model;
    model.setrows({withdelay("35"), withdelay("NA"), withdelay("120"), withdelay("7")});
    ASSERT_EQ(model.sortcolumn(), 1);
    ASSERT_EQ(model.sortdirection(), Qt::AscendingOrder);
    model.sortrows();
    EXPECT_EQ(delays(model), (QStringList{"7", "35", "120", "NA"}));
    model.setsortdirection(Qt::DescendingOrder);
    model.sortrows();
    EXPECT_EQ(delays(model), (QStringList{"NA", "120", "35", "7"}));
}

// Only plain decimal text fitting an int counts, with an optional sign and surrounding blanks. For
// example "2147483648" is one past INT_MAX and falls to 37000000, as do inner blanks, suffixes and
// full-width digits.
TEST(LineCompare, DelayKeyReadsDecimalTextsAndPutsEverythingElseLast) {
    const int last = 37000000;
    const struct {
        const char* delay;
        int key;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"007", 7},
        {"123456789", 123456789},
        {"1234567890", 1234567890},
        {"2147483647", 2147483647},
        {"2147483648", last}, // past int
        {"+5", 5},
        {"-3", -3},
        {" 12 ", 12}, // blanks round a number are allowed
        {"1 2", last},
        {"12a", last},
        {"", last},
        {"NA", last},
        {"禁ping", last},
        {"１２", last}, // full-width digits are no decimal text
    };
    for (const auto& c : cases)
        EXPECT_EQ(delaykey(QString::fromUtf8(c.delay)), c.key) << c.delay;
}

// Ties are broken by direction, never by returning 0: -1 ascending and 1 descending. "37000000"
// ties with "NA" because both have the same key.
TEST(LineCompare, ComparisonTable) {
    struct Case {
        const char* a;
        const char* b;
        int column;
        Qt::SortOrder order;
        int expected;
    };
    const Case cases[] = {
        {"35", "7", 1, Qt::AscendingOrder, 1},
        {"7", "35", 1, Qt::AscendingOrder, -1},
        {"35", "7", 1, Qt::DescendingOrder, -1},
        {"7", "35", 1, Qt::DescendingOrder, 1},
        {"NA", "120", 1, Qt::AscendingOrder, 1},
        {"禁ping", "120", 1, Qt::AscendingOrder, 1},
        {"Unknown", "NA", 1, Qt::AscendingOrder, -1}, // both count as 37000000
        // Equal keys never compare equal, in either direction or order.
        {"35", "35", 1, Qt::AscendingOrder, -1},
        {"35", "35", 1, Qt::DescendingOrder, 1},
        {"NA", "NA", 1, Qt::AscendingOrder, -1},
        {"NA", "NA", 1, Qt::DescendingOrder, 1},
        {"37000000", "NA", 1, Qt::AscendingOrder, -1},
        {"-5", "0", 1, Qt::AscendingOrder, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(vt1CompareNodes(withdelay(c.a), withdelay(c.b), c.column, c.order), c.expected);
        EXPECT_NE(vt1CompareNodes(withdelay(c.a), withdelay(c.b), c.column, c.order), 0);
    }
}

// Column 0 compares UTF-16 code units: "B" (0x42) comes before "a" (0x61), and CJK text comes
// after ASCII. Equal names give -1, as ascending ties do.
TEST(LineCompare, NamesCompareOrdinallyAndCaseSensitively) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"b", "a", 1}, {"B", "a", -1}, {"a", "a", -1}, {"ab", "a", 1}, {"日本", "Japan", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(vt1CompareNodes(withdelay({}, c.a), withdelay({}, c.b), 0, Qt::AscendingOrder),
                  c.expected);
    }
}

TEST(LineCompare, EqualKeysKeepTheirOrderAndSortingIsWellDefined) {
    // Many equal keys: a comparison that never says "equal" must still give
    // a sort that terminates and keeps equal rows in their order.
    LineTreeModel model;
    std::vector<ps> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back(withdelay(i % 3 ? "NA" : "50", QString::number(i)));
    model.setrows(std::move(rows));
    model.sortrows();
    for (int i = 1; i < model.count(); ++i) {
        const ps& a = model.record(i - 1);
        const ps& b = model.record(i);
        // Neighbours differ in delay only at the single boundary from "50" to "NA", so the earlier
        // row there must be "50".
        if (a.delay == b.delay)
            EXPECT_LT(a.name.toInt(), b.name.toInt());
        else
            EXPECT_EQ(a.delay, "50");
    }
}

// Delay bands: 0–200, 201–250, 251–300 and above 300 each get their own fill. Negative numbers and
// "NA" get no fill, while failure texts get failedFill. The false argument means the row is not
// focused.
TEST(LinePaint, FillBands) {
    const Rgb band1{170, 255, 155}, band2{200, 255, 150}, band3{225, 255, 140},
        band4{240, 255, 140};
    struct Case {
        const char* delay;
        std::optional<Rgb> fill;
    };
    const Case cases[] = {
        {"0", band1},           {"200", band1},         {"201", band2},
        {"250", band2},         {"251", band3},         {"300", band3},
        {"301", band4},         {"99999", band4},       {"-1", std::nullopt},
        {"NA", std::nullopt},   {"禁ping", failedFill}, {"Unknown", failedFill},
        {"禁ping", failedFill}, {"超时", failedFill},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        EXPECT_EQ(linepaint(c.delay, false), (CellPaint{c.fill, false}));
    }
}

// A focused row keeps focusFill unless a band or failure fill applies, and the focus flag is
// passed through either way.
TEST(LinePaint, FocusedRowKeepsItsFillUnlessADelayBandPaintsOverIt) {
    struct Case {
        const char* delay;
        Rgb fill;
    };
    const Case cases[] = {
        {"NA", focusFill}, {"-3", focusFill}, {"120", Rgb{170, 255, 155}}, {"Unknown", failedFill}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        EXPECT_EQ(linepaint(c.delay, true), (CellPaint{c.fill, true}));
    }
}

TEST(LineCompare, SortingAgreesWithAStableSortBySortsbeforeInEveryColumnAndDirection) {
    // Ties in every column, unmeasured and failure texts, and texts that
    // only read as numbers with care.
    const char* table[][3] = {
        {"b", "35", "10%"},    {"a", "NA", "9%"},     {"B", "7", "10%"},   {"a", "35", ""},
        {"c", "禁ping", "9%"}, {"d", "-5", "100%"},   {"e", "+7", "10%"},  {"f", " 35", "9%"},
        {"g", "", "10%"},      {"h", "37000000", ""}, {"i", "0x10", "1%"}, {"b", "7", "10%"},
    };
    std::vector<ps> records;
    for (const auto& row : table) {
        ps record = withdelay(QString::fromUtf8(row[1]), QString::fromUtf8(row[0]));
        record.onlinerate = QString::fromUtf8(row[2]);
        records.push_back(record);
    }
    for (int column : {0, 1, 2, 3}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            SCOPED_TRACE(testing::Message() << "column " << column << " order " << order);
            LineTreeModel model;
            model.setrows(records);
            // Row ids are captured before sorting, so position i after the sort can be traced back
            // to the record it came from.
            std::vector<quint64> ids;
            for (int i = 0; i < model.count(); ++i)
                ids.push_back(model.rowid(i));
            std::vector<int> expected(records.size());
            std::iota(expected.begin(), expected.end(), 0);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                return sortsbefore(records[std::size_t(a)], records[std::size_t(b)], column, order);
            });
            model.sort(column, order);
            ASSERT_EQ(model.count(), int(records.size()));
            for (int i = 0; i < model.count(); ++i) {
                EXPECT_EQ(model.rowid(i), ids[std::size_t(expected[std::size_t(i)])]) << i;
                // rowof must invert rowid at every position after the sort.
                EXPECT_EQ(model.rowof(model.rowid(i)), i);
            }
        }
    }
}

// Each setrows issues new ids. An old id, 0, or one past the highest id resolves to -1. update on
// a stale id reports false, and clear leaves old ids unresolved.
TEST(LineTreeModel, RowsOfAnEarlierBuildAreGone) {
    LineTreeModel model;
    model.setrows({withdelay("1"), withdelay("2")});
    const quint64 old = model.rowid(1);
    model.setrows({withdelay("3"), withdelay("4"), withdelay("5")});
    EXPECT_EQ(model.rowof(old), -1);
    EXPECT_EQ(model.rowof(0), -1);
    EXPECT_EQ(model.rowof(model.rowid(2) + 1), -1);
    EXPECT_FALSE(model.update(old, [](ps&) {}));
    model.clear();
    EXPECT_EQ(model.rowof(old), -1);
}

// The expected fields come from the same split5 calls: piece 0 decoded as the address, 1 the
// online rate, 2 marknum, 3 split on "|" into status and mode, and 4 the mode key. The delay
// always starts as "NA". The check compares null versus empty as well as the text itself.
TEST(LineRecord, FieldsAreCutByTheSplittingRule) {
    // Each case against the text helper's own split, down to empty versus
    // null texts.
    const char* values[] = {
        "QUJD,90%,12,1|2,key",
        ",,90%,,12,1|2,key",        // empty pieces move later fields forward
        "QUJD,90%,12,|1||2,key",    // the same inside the status field
        "QUJD,90%,12,1|2,key,more", // pieces past the fifth are ignored
        "QUJD,90%,12,1|2,",         // the last piece is kept even when empty
        "QUJD,90%",                 // missing fields
        "QUJD,90%,12,1|2|3|4|5|6,",
        "",
        ",",
        "a,b,c,d",
    };
    const DecodingKeys keys;
    for (const char* text : values) {
        SCOPED_TRACE(text);
        const QString value = QString::fromUtf8(text);
        Fields5 fields;
        strings(value).split5(fields, QStringLiteral(","));
        Fields5 status;
        strings(fields[3]).split5(status, QStringLiteral("|"));
        const ps record = ps::fromentry(QStringLiteral("线路1"), value, keys);
        const auto same = [](const QString& got, const QString& want) {
            EXPECT_EQ(got, want);
            EXPECT_EQ(got.isNull(), want.isNull()) << got.toStdString();
        };
        EXPECT_EQ(record.name, QStringLiteral("线路1"));
        EXPECT_EQ(record.delay, QStringLiteral("NA"));
        same(record.ip, decodeline(fields[0], keys));
        same(record.onlinerate, fields[1]);
        same(record.marknum, fields[2]);
        same(record.l2tpstatus, status[0]);
        same(record.mode, status[1]);
        same(record.modekey, fields[4]);
    }
}
