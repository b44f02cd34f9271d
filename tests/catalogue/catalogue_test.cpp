/*
 * Tests Catalogue against a line list parsed from a fixed document, with recording doubles for
 * message boxes, clipboard and focus, and a saved selection read through a lambda. The fixture
 * parses the document into shared state per test. make() builds a fresh Catalogue, and shown()
 * repeats the first-show order: loadlines, AreaTxt2Change, then a click on the highlighted area.
 * Tests then drive the handlers (area clicks, search text and keys, row and header clicks) and
 * check the selectors, the area bar, the row model vt1 and the boxes shown. Repeated keys, empty
 * values, duplicate areas and rebuilds after the list changes get tests of their own.
 */
#include "catalogue/catalogue.h"
#include "catalogue/cataloguetexts.h"
#include "cataloguesupport.h"
#include "core/sharedstate.h"
#include "support/recordingmessageboxes.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Builds one "key=value" line: the scrambled address, then the remaining comma fields as given,
// unscrambled.
QString entry(const QString& key, const QString& address, const QString& rest) {
    return key + "=" + encodeline(address) + rest + "\n";
}

// Areas: 0 亚洲 (four lines, one without a value), 1 空 (no lines), 2 亚洲
// again, 3 US.
QString document() {
    // Area 2 repeats the title 亚洲 with its own line 别的, which the duplicate-area test shows never
    // becomes a row; "空值=" has an empty value.
    return "[亚洲]\n" + entry("香港1", "10.0.0.1", ",95%,12,1|2,hkkey") +
           entry("香港2", "10.0.0.2", ",,88%,13,2|0") + "空值=\n" +
           entry("Tokyo-A", "tokyo.example", ",90%,1,3,") + "[空]\n" + "[亚洲]\n" +
           entry("别的", "10.0.9.9", ",1%,1,1|1,") + "[US]\n" +
           entry("LA", "10.1.0.1", ",70%,5,1|1,") + entry("NY", "10.1.0.2", ",60%,5,1|1,");
}

class CatalogueTest : public ::testing::Test {
protected:
    // Tests that need another list assign shared.linelist again before calling shown().
    CatalogueTest() { shared.linelist = LineList::parse(document()); }

    Catalogue& make() {
        catalogue =
            std::make_unique<Catalogue>(shared, boxes, clipboard, focus, [this] { return saved; });
        // Counts pool status runs; the header test expects one per header click.
        catalogue->setpoolstatus([this] { ++poolstatusruns; });
        return *catalogue;
    }

    // The first show: load, build rows, click the restored area's title.
    Catalogue& shown() {
        make();
        catalogue->loadlines();
        catalogue->AreaTxt2Change();
        // Rows exist only after this sequence: loadlines alone leaves vt1 empty.
        catalogue->areaclick(catalogue->sb.highlight);
        return *catalogue;
    }

    // Reads names in model order, so the result reflects sorting and search filtering.
    QStringList rownames() const {
        QStringList names;
        for (int i = 0; i < catalogue->vt1.count(); ++i)
            names << catalogue->vt1.record(i).name;
        return names;
    }

    SharedState shared;
    RecordingMessageBoxes boxes;
    RecordingClipboard clipboard;
    RecordingFocus focus;
    SavedSelection saved;
    int poolstatusruns = 0;
    std::unique_ptr<Catalogue> catalogue;
};

} // namespace

TEST_F(CatalogueTest, LoadingFillsSelectorsAndBarInListOrder) {
    Catalogue& c = make();
    c.loadlines();
    const QStringList areas{"亚洲", "空", "亚洲", "US"};
    // Both areas titled 亚洲 stay, in list order; the line selector holds all four keys of area 0,
    // the empty-valued one included.
    EXPECT_EQ(c.AreaTxt2.items, areas);
    EXPECT_EQ(c.AreaTxt2.index, 0);
    EXPECT_FALSE(c.AreaTxt2.visible);
    EXPECT_EQ(c.sb.titles, areas);
    EXPECT_EQ(c.sb.highlight, 0);
    EXPECT_EQ(c.IPAddrTxt.items, (QStringList{"香港1", "香港2", "空值", "Tokyo-A"}));
    EXPECT_EQ(c.IPAddrTxt.text, "香港1");
    EXPECT_EQ(c.vt1.count(), 0);
}

TEST_F(CatalogueTest, SavedSelectionsAreRestoredAndOutOfRangeOnesIgnored) {
    struct Case {
        const char* area;
        const char* line;
        int areaIndex;
        int lineIndex;
    };
    const Case cases[] = {
        {"3", "1", 3, 1}, {"", "", 0, 0},   {"-1", "-1", 0, 0}, {"9", "0", 0, 0},
        {"3", "5", 3, 0}, {"x", "1", 0, 1}, {"0", "3", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.area) + "/" + c.line);
        // Each round builds a new catalogue, so restoring runs from a fresh loadlines.
        saved = SavedSelection{c.area, c.line};
        Catalogue& cat = make();
        cat.loadlines();
        EXPECT_EQ(cat.AreaTxt2.index, c.areaIndex);
        EXPECT_EQ(cat.sb.highlight, c.areaIndex);
        EXPECT_EQ(cat.IPAddrTxt.index, c.lineIndex);
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
}

TEST_F(CatalogueTest, AnEmptyLineListGivesEmptyViewsWithoutFailing) {
    // "error" gives no areas; the saved selection points past the end and the indexes become -1
    // instead of failing.
    shared.linelist = LineList::parse("error");
    saved = SavedSelection{"2", "4"};
    Catalogue& c = shown();
    EXPECT_TRUE(c.AreaTxt2.items.isEmpty());
    EXPECT_EQ(c.AreaTxt2.index, -1);
    EXPECT_TRUE(c.sb.titles.isEmpty());
    EXPECT_EQ(c.sb.highlight, -1);
    EXPECT_TRUE(c.IPAddrTxt.items.isEmpty());
    EXPECT_EQ(c.vt1.count(), 0);
}

TEST_F(CatalogueTest, RowsCarryTheLineFieldsAndSkipEmptyValues) {
    Catalogue& c = shown();
    // 空值 has no value and so no row, yet stays in the selector (four items below).
    ASSERT_EQ(rownames(), (QStringList{"香港1", "香港2", "Tokyo-A"}));
    const ps& hk1 = c.vt1.record(0);
    EXPECT_EQ(hk1.ip, "10.0.0.1");
    // Before any measurement the delay reads "NA", and loss counters are zero or empty.
    EXPECT_EQ(hk1.delay, "NA");
    EXPECT_EQ(hk1.onlinerate, "95%");
    EXPECT_EQ(hk1.marknum, "12");
    // The "1|2" field splits into l2tpstatus 1 and mode 2.
    EXPECT_EQ(hk1.l2tpstatus, "1");
    EXPECT_EQ(hk1.mode, "2");
    EXPECT_EQ(hk1.modekey, "hkkey");
    EXPECT_EQ(hk1.losttimes, 0);
    EXPECT_TRUE(hk1.lostpacket.isEmpty());
    EXPECT_TRUE(hk1.sendtimes.isEmpty());
    // The empty second field moves every later field forward.
    const ps& hk2 = c.vt1.record(1);
    EXPECT_EQ(hk2.onlinerate, "88%");
    EXPECT_EQ(hk2.marknum, "13");
    EXPECT_EQ(hk2.l2tpstatus, "2");
    EXPECT_EQ(hk2.mode, "0");
    EXPECT_TRUE(hk2.modekey.isEmpty());
    const ps& tokyo = c.vt1.record(2);
    EXPECT_EQ(tokyo.ip, "tokyo.example");
    // Tokyo's "3" has no "|", so mode stays empty.
    EXPECT_EQ(tokyo.l2tpstatus, "3");
    EXPECT_TRUE(tokyo.mode.isEmpty());
    // The line without a value stays in the selector.
    EXPECT_EQ(c.IPAddrTxt.items.size(), 4);
    // Column 0 gives the name, 1 the delay, 2 the online rate.
    EXPECT_EQ(LineTreeModel::vt1GetText(hk1, 0), "香港1");
    EXPECT_EQ(LineTreeModel::vt1GetText(hk1, 1), "NA");
    EXPECT_EQ(LineTreeModel::vt1GetText(hk1, 2), "95%");
}

TEST_F(CatalogueTest, AnEmptySecondFieldGivesTheSameRecordAsNoField) {
    const ps a = ps::fromentry("x", encodeline("10.0.0.1") + ",,95%,12,1|2,k", {});
    const ps b = ps::fromentry("x", encodeline("10.0.0.1") + ",95%,12,1|2,k", {});
    EXPECT_EQ(a.onlinerate, b.onlinerate);
    EXPECT_EQ(a.marknum, b.marknum);
    EXPECT_EQ(a.l2tpstatus, b.l2tpstatus);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.modekey, b.modekey);
}

TEST_F(CatalogueTest, ClickingAnEmptyAreaClearsTheTreeAndKeepsTheSelector) {
    Catalogue& c = shown();
    // Area 1 has no lines: the rows empty while the line selector keeps area 0's four lines.
    c.areaclick(1);
    EXPECT_EQ(c.vt1.count(), 0);
    EXPECT_EQ(c.sb.highlight, 1);
    EXPECT_EQ(c.AreaTxt2.text, "空");
    EXPECT_EQ(c.IPAddrTxt.items, (QStringList{"香港1", "香港2", "空值", "Tokyo-A"}));
}

TEST_F(CatalogueTest, DuplicateAreasBothListTheLinesOfTheFirst) {
    Catalogue& c = shown();
    c.areaclick(2);
    EXPECT_EQ(c.sb.highlight, 2);
    EXPECT_EQ(c.AreaTxt2.index, 2);
    // Area 2 shows the rows of area 0, the first area with that title.
    EXPECT_EQ(rownames(), (QStringList{"香港1", "香港2", "Tokyo-A"}));
}

TEST_F(CatalogueTest, AreaClickRestoresTheSavedLineOnlyInTheSavedArea) {
    saved = SavedSelection{"3", "1"};
    Catalogue& c = shown();
    EXPECT_EQ(c.AreaTxt2.index, 3);
    EXPECT_EQ(c.IPAddrTxt.text, "NY");
    c.areaclick(0);
    EXPECT_EQ(c.IPAddrTxt.index, 0);
    c.areaclick(3);
    EXPECT_EQ(c.IPAddrTxt.text, "NY");
}

TEST_F(CatalogueTest, SearchTable) {
    struct Case {
        const char* text;
        QStringList rows;
        QString selected;
    };
    // Matching is by substring of the name and case-sensitive; no match empties the rows but
    // leaves the first line selected; empty text shows every row.
    const Case cases[] = {
        {"香港", {"香港1", "香港2"}, "香港1"},
        {"Tokyo", {"Tokyo-A"}, "Tokyo-A"},
        {"tokyo", {}, "香港1"}, // letter case counts
        {"无此线路", {}, "香港1"},
        {"", {"香港1", "香港2", "Tokyo-A"}, "香港1"},
    };
    for (const Case& s : cases) {
        SCOPED_TRACE(s.text);
        Catalogue& c = shown();
        c.linenametxtChange(s.text);
        c.linenamesearchClick();
        EXPECT_EQ(rownames(), s.rows);
        EXPECT_EQ(c.IPAddrTxt.items.size(), 4); // every line of the area
        EXPECT_EQ(c.IPAddrTxt.text, s.selected);
        // The first match gets focus, or -1 with none.
        EXPECT_EQ(c.vt1.focusedrow(), s.rows.isEmpty() ? -1 : 0);
        EXPECT_EQ(c.linenametxt.text, s.text); // the search text stays
        EXPECT_EQ(c.AreaTxt2.index, 0);
    }
}

TEST_F(CatalogueTest, SearchStaysInItsAreaAndAnotherAreaClearsTheText) {
    Catalogue& c = shown();
    c.areaclick(3);
    c.linenametxtChange("N");
    // An ordinary character filters nothing; only Enter (13) runs the search.
    c.linenametxtKeyPress(QChar('N')); // typing filters nothing
    EXPECT_EQ(rownames(), (QStringList{"LA", "NY"}));
    c.linenametxtKeyPress(QChar(13));
    EXPECT_EQ(rownames(), (QStringList{"NY"}));
    // searcharea records the area the search ran in.
    EXPECT_EQ(shared.searcharea, 3);
    EXPECT_EQ(c.sb.highlight, 3);
    EXPECT_EQ(c.IPAddrTxt.text, "NY");
    // Another area clears the search text and shows all three rows of area 0.
    c.areaclick(0);
    EXPECT_TRUE(c.linenametxt.text.isEmpty());
    EXPECT_EQ(rownames().size(), 3);
}

TEST_F(CatalogueTest, RowChoiceSelectsTheLineAndNamesItInTheLabel) {
    struct Case {
        int langtype;
        const char* label;
    };
    // langtype 0 gives the Chinese label, 2 the English one.
    const Case cases[] = {{0, "当前节点：香港2"}, {2, "Line:香港2"}};
    for (const Case& l : cases) {
        shared.langtype = l.langtype;
        Catalogue& c = shown();
        c.vt1.setfocusedrow(1);
        c.vt1Click();
        EXPECT_EQ(c.IPAddrTxt.text, "香港2");
        EXPECT_EQ(c.linelabel.text, QString::fromUtf8(l.label));
        // No focused row: back to the first line, the label stays.
        c.IPAddrTxtChange(3);
        c.vt1.setfocusedrow(-1);
        c.vt1DblClick();
        EXPECT_EQ(c.IPAddrTxt.index, 0);
        EXPECT_EQ(c.linelabel.text, QString::fromUtf8(l.label));
    }
}

TEST_F(CatalogueTest, RefusalsWhileABatchTestRuns) {
    Catalogue& c = shown();
    c.vt1.setfocusedrow(2);
    // While speedtesting is set the handlers below refuse; four calls give three information
    // boxes.
    shared.speedtesting = true;
    const QStringList before = rownames();

    c.areaclick(3);
    c.AreaTxt2Change();
    c.linenametxtChange("香港");
    c.linenamesearchClick();

    ASSERT_EQ(boxes.shown.size(), 3);
    for (const auto& box : boxes.shown) {
        EXPECT_EQ(box.text, "请先关闭测速");
        EXPECT_EQ(box.caption, "Qorvane游戏多线器 v7.3");
        EXPECT_EQ(box.icon, MessageBoxes::Icon::Information);
    }
    // The rows stay; the search rebuilt the bar and selectors only.
    EXPECT_EQ(rownames(), before);
    EXPECT_EQ(c.sb.highlight, 0);
    EXPECT_EQ(c.AreaTxt2.index, 0);
    EXPECT_EQ(c.sb.titles.size(), 4);

    // The next refusal after the language change uses the English text and caption.
    shared.langtype = 2;
    c.areaclick(1);
    EXPECT_EQ(boxes.shown.last().text, "please close bat speed");
    EXPECT_EQ(boxes.shown.last().caption, "Qorvane Game Client v7.3");
}

TEST_F(CatalogueTest, HeaderClickFlipsTheDirectionSortsAndShowsThePool) {
    Catalogue& c = shown();
    // The first click on column 0 sorts descending; clicking another column starts ascending.
    c.vt1HeaderClick(0);
    EXPECT_EQ(c.vt1.sortcolumn(), 0);
    EXPECT_EQ(c.vt1.sortdirection(), Qt::DescendingOrder);
    EXPECT_EQ(rownames(), (QStringList{"香港2", "香港1", "Tokyo-A"}));
    c.vt1HeaderClick(2);
    EXPECT_EQ(c.vt1.sortcolumn(), 2);
    EXPECT_EQ(c.vt1.sortdirection(), Qt::AscendingOrder);
    // Column 2 ascending by online rate: 88%, 90%, 95%.
    EXPECT_EQ(rownames(), (QStringList{"香港2", "Tokyo-A", "香港1"}));
    EXPECT_EQ(poolstatusruns, 2);
}

TEST_F(CatalogueTest, CopyLineNamePutsTheSelectorTextOnTheClipboard) {
    Catalogue& c = shown();
    // The copy takes the selector's current text (index 3, Tokyo-A), not the focused row.
    c.IPAddrTxtChange(3);
    c.N19Click();
    EXPECT_EQ(clipboard.texts, (QStringList{"Tokyo-A"}));
}

TEST_F(CatalogueTest, CaptionsFollowTheLanguage) {
    Catalogue& c = make();
    EXPECT_EQ(c.linenamesearch.caption, "搜索");
    EXPECT_EQ(c.N18.caption, "启用连接");
    shared.langtype = 2;
    // Captions follow langtype only after applylanguage runs again.
    c.applylanguage();
    EXPECT_EQ(c.linenamesearch.caption, "Search");
    EXPECT_EQ(c.N19.caption, "copy line name");
    EXPECT_EQ(c.vt1.headerData(1, Qt::Horizontal).toString(), "Delay(ms)");
}

TEST_F(CatalogueTest, AKeyRepeatedInAnotherCaseTakesTheFirstValue) {
    // The second "hk" has its own value, but a lookup by name finds the
    // first; the empty "X" hides the later "x" the same way.
    shared.linelist = LineList::parse("[亚洲]\n" + entry("HK", "10.0.0.1", ",95%,1,1|1,") + "X=\n" +
                                      entry("hk", "10.0.0.2", ",5%,2,2|2,") +
                                      entry("x", "10.0.0.3", ",7%,3,3|3,"));
    Catalogue& c = shown();
    ASSERT_EQ(rownames(), (QStringList{"HK", "hk"}));
    // Row hk shows HK's address and rate, and the empty X hides x, so only two rows.
    EXPECT_EQ(c.vt1.record(1).ip, "10.0.0.1");
    EXPECT_EQ(c.vt1.record(1).onlinerate, "95%");
}

TEST_F(CatalogueTest, ARebuildAfterANewLineListShowsTheNewAddresses) {
    Catalogue& c = shown();
    ASSERT_EQ(c.vt1.record(0).ip, "10.0.0.1");
    shared.linelist = LineList::parse("[亚洲]\n" + entry("香港1", "10.0.0.7", ",95%,12,1|2,") +
                                      entry("香港2", "10.0.0.2", ",88%,13,2|0,") +
                                      entry("新", "10.0.0.1", ",1%,1,1|1,"));
    c.AreaTxt2Change();
    ASSERT_EQ(rownames(), (QStringList{"香港1", "香港2", "新"}));
    EXPECT_EQ(c.vt1.record(0).ip, "10.0.0.7");
    EXPECT_EQ(c.vt1.record(1).ip, "10.0.0.2");
    EXPECT_EQ(c.vt1.record(2).ip, "10.0.0.1");
}

TEST_F(CatalogueTest, AreasVisitedInTurnKeepTheirOwnAddressesAndFields) {
    // Rebuilds reuse what earlier ones decoded and share texts lines repeat;
    // going back and forth must still give every area its own rows, and a
    // change to one row must leave the rows it shares texts with alone.
    Catalogue& c = shown();
    const auto fields = [&c](int row) {
        const ps& r = c.vt1.record(row);
        return QStringList{r.name, r.ip, r.onlinerate, r.marknum, r.l2tpstatus, r.mode, r.modekey};
    };
    const QStringList hk1{"香港1", "10.0.0.1", "95%", "12", "1", "2", "hkkey"};
    const QStringList la{"LA", "10.1.0.1", "70%", "5", "1", "1", ""};
    const QStringList ny{"NY", "10.1.0.2", "60%", "5", "1", "1", ""};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        c.areaclick(3);
        ASSERT_EQ(c.vt1.count(), 2);
        EXPECT_EQ(fields(0), la);
        EXPECT_EQ(fields(1), ny);
        c.areaclick(0);
        ASSERT_EQ(c.vt1.count(), 3);
        EXPECT_EQ(fields(0), hk1);
        EXPECT_EQ(c.vt1.record(2).ip, "tokyo.example");
    }
    c.areaclick(3);
    // The edit changes LA alone; NY shares its "5" and "1|1" texts and must stay as it was, and
    // the rebuild gives LA its list fields back.
    ASSERT_TRUE(c.vt1.update(c.vt1.rowid(0), [](ps& r) {
        r.marknum += "x";
        r.l2tpstatus = "9";
    }));
    EXPECT_EQ(c.vt1.record(0).marknum, "5x");
    EXPECT_EQ(fields(1), ny);
    c.AreaTxt2Change();
    EXPECT_EQ(fields(0), la);
}

TEST_F(CatalogueTest, ARebuildKeepsTheFirstValueOfARepeatedKey) {
    // A rebuild of the same list takes each key's first entry from the last
    // build while the keys are the same; the line with no name in between
    // makes it look the rest up again, and the answer must not change.
    shared.linelist = LineList::parse(
        "[亚洲]\n" + entry("HK", "10.0.0.1", ",95%,1,1|1,") + "=" + encodeline("10.0.0.9") +
        ",1%,1,1|1,\n" + entry("hk", "10.0.0.2", ",5%,2,2|2,") +
        entry("x", "10.0.0.3", ",7%,3,3|3,") + entry("X", "10.0.0.4", ",8%,4,4|4,"));
    Catalogue& c = shown();
    const auto rows = [&c] {
        QStringList result;
        for (int i = 0; i < c.vt1.count(); ++i)
            result << c.vt1.record(i).name + " " + c.vt1.record(i).ip;
        return result;
    };
    const QStringList first = rows();
    EXPECT_TRUE(first.contains("hk 10.0.0.1"));
    EXPECT_TRUE(first.contains("X 10.0.0.3"));
    for (int round = 0; round < 2; ++round) {
        c.AreaTxt2Change();
        EXPECT_EQ(rows(), first) << round;
    }
    // The case-sensitive search for "X" keeps only X, still with the address of x.
    c.linenametxtChange("X");
    c.linenamesearchClick();
    EXPECT_EQ(rows(), (QStringList{"X 10.0.0.3"}));
}
