/*
 * Widget tests for the area bar and the line tree, both built on a Catalogue loaded from a small
 * line list with three areas, the last of them empty. The fixture parses that list into the shared
 * state, loads the lines, runs the area-text change and then clicks the highlighted area, so each
 * test starts with that area's lines in vt1. The LatencyTest gets a scheduler that only moves when
 * advanced and a prober that returns an empty result for every host. Each test drives a widget and
 * checks the catalogue fields and model rows it changes.
 */
#include "catalogue/catalogue.h"
#include "catalogue/cataloguesupport.h"
#include "catalogue/latencytest.h"
#include "core/manualscheduler.h"
#include "core/sharedstate.h"
#include "support/recordingmessageboxes.h"
#include "ui/areabarwidget.h"
#include "ui/linetreeview.h"

#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Returns a default EchoResult for any host and request, so no latency is ever measured by the
// prober itself.
class NoEcho : public IcmpProber {
public:
    EchoResult echo(const QString&, const EchoRequest&) override { return {}; }
};

class CatalogueWidgets : public ::testing::Test {
protected:
    CatalogueWidgets() {
        // Addresses are irrelevant here; the fields only need to be there.
        shared.linelist = LineList::parse("[亚洲]\nA=x,95%,1,1|1,\nB=x,80%,1,1|1,\n"
                                          "C=x,70%,1,1|1,\n[欧洲]\nD=x,1%,1,1|1,\n[空]\n");
        catalogue.loadlines();
        catalogue.AreaTxt2Change();
        catalogue.areaclick(catalogue.sb.highlight);
    }

    SharedState shared;
    test::RecordingMessageBoxes boxes;
    test::RecordingClipboard clipboard;
    test::RecordingFocus focus;
    ManualScheduler scheduler;
    NoEcho echo;
    // Members are built in declaration order, so the recorders exist before the catalogue, and the
    // catalogue exists before the latency test that takes it.
    Catalogue catalogue{shared, boxes, clipboard, focus};
    LatencyTest latency{shared, scheduler, catalogue, echo, boxes, focus};
};

} // namespace

// Three titles appear, one for each area, including the empty one. Clicking the second title moves
// the bold face to it, sets AreaTxt2 and leaves vt1 with that area's single line.
TEST_F(CatalogueWidgets, AreaBarShowsOneTitlePerAreaWithTheCurrentOneBold) {
    AreaBarWidget bar(catalogue);
    bar.resize(102, 482);
    ASSERT_EQ(bar.count(), 3);
    EXPECT_EQ(bar.title(1)->text(), "欧洲");
    EXPECT_EQ(bar.title(0)->height(), AreaBarWidget::titleHeight);
    EXPECT_TRUE(bar.title(0)->font().bold());
    EXPECT_FALSE(bar.title(1)->font().bold());

    bar.title(1)->click();
    EXPECT_EQ(catalogue.AreaTxt2.text, "欧洲");
    EXPECT_FALSE(bar.title(0)->font().bold());
    EXPECT_TRUE(bar.title(1)->font().bold());
    EXPECT_EQ(catalogue.vt1.count(), 1);
}

// Clicking header section 0 sorts by name in descending order, so rows C, B, A give "C" at row 0
// and "A" at row 2.
TEST_F(CatalogueWidgets, TreeHasItsGeometryFollowsTheModelAndPaintsTheBands) {
    LineTreeView view(catalogue, latency, {});
    view.resize(380, 378);
    view.show();
    EXPECT_EQ(view.columnWidth(0), 200);
    EXPECT_EQ(view.columnWidth(1), 80);
    EXPECT_EQ(view.columnWidth(2), 75);
    EXPECT_EQ(view.header()->height(), LineTreeView::headerHeight);
    EXPECT_EQ(view.visualRect(catalogue.vt1.index(0, 0)).height(), 20);
    EXPECT_EQ(view.header()->sortIndicatorSection(), 1);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);

    emit view.header()->sectionClicked(0);
    EXPECT_EQ(view.header()->sortIndicatorSection(), 0);
    EXPECT_EQ(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(catalogue.vt1.record(0).name, "C");

    // Focus and click choose the line.
    view.setCurrentIndex(catalogue.vt1.index(2, 0));
    EXPECT_EQ(catalogue.vt1.focusedrow(), 2);
    emit view.clicked(catalogue.vt1.index(2, 0));
    EXPECT_EQ(catalogue.IPAddrTxt.text, "A");

    // Fills: a measured row in the first band, a failed row grey.
    catalogue.vt1.update(catalogue.vt1.rowid(0), [](ps& r) { r.delay = "150"; });
    catalogue.vt1.update(catalogue.vt1.rowid(1), [](ps& r) { r.delay = "禁ping"; });
    const QImage shot = view.viewport()->grab().toImage();
    // Samples column 2 six pixels inside its right edge at the row's vertical centre, where each
    // row's fill is expected.
    const auto at = [&](int row) {
        const QRect cell = view.visualRect(catalogue.vt1.index(row, 2));
        return shot.pixelColor(cell.right() - 6, cell.center().y());
    };
    EXPECT_EQ(at(0), QColor(170, 255, 155));
    EXPECT_EQ(at(1), QColor(164, 162, 165));
    EXPECT_EQ(at(2), QColor(100, 200, 255)); // focused, not measured
}
