#include "catalogue/linecompare.h"
#include "catalogue/linepaint.h"
#include "catalogue/linerecord.h"
#include "catalogue/linetreemodel.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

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
        if (a.delay == b.delay)
            EXPECT_LT(a.name.toInt(), b.name.toInt());
        else
            EXPECT_EQ(a.delay, "50");
    }
}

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
