/*
 * Tests LatencyTest and ProbePool: each fixture test builds a line-list document, parses it into a
 * Catalogue, and runs the batch test (btn_speedClick) or the single test (cesuClick) against a
 * ScriptedProber, or against a real OpingProber where root allows it. The WaitingScheduler stands
 * in for the event loop: rununtil polls a condition while it runs timers and posted work, and
 * advance moves time forward. The fixture wraps the onsubmit option so that every task the pacing
 * side hands to the pool is recorded with its row id and the time it was sent. Pacing, passes,
 * losses and discarding are checked from that record.
 */
#include "catalogue/catalogue.h"
#include "catalogue/latencytest.h"
#include "catalogue/opingprober.h"
#include "catalogue/probepool.h"
#include "cataloguesupport.h"
#include "core/sharedstate.h"
#include "support/recordingmessageboxes.h"

#include <QRegularExpression>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <sched.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using namespace qv::test;
using Clock = std::chrono::steady_clock;

namespace {

// One entry in the field order ps::fromentry splits: the encoded address, online rate "95%",
// marknum "1", status "1|1" (split again on "|"), and an empty last piece as the mode key.
QString entry(const QString& key, const QString& address) {
    return key + "=" + encodeline(address) + ",95%,1,1|1,\n";
}

// Three sections in this order: [亚洲] holding the given lines, an empty [空], and [US] holding the
// other lines. So areaclick(2) switches to the US rows.
QString document(const QList<QPair<QString, QString>>& lines,
                 const QList<QPair<QString, QString>>& other = {}) {
    QString doc = "[亚洲]\n";
    for (const auto& [name, address] : lines)
        doc += entry(name, address);
    doc += "[空]\n[US]\n";
    for (const auto& [name, address] : other)
        doc += entry(name, address);
    return doc;
}

class LatencyTestTest : public ::testing::Test {
protected:
    // The prober is released before the LatencyTest is destroyed, so any echo still held by hold()
    // can return instead of staying blocked during teardown.
    ~LatencyTestTest() override {
        prober.release();
        test.reset();
    }

    // Parses the document, then loads the lines and clicks the highlighted area so vt1 holds rows
    // before the LatencyTest exists. Without an explicit prober, echoes go to the fixture's
    // ScriptedProber.
    void build(const QString& doc, LatencyTest::Options options = {}, IcmpProber* echo = nullptr) {
        shared.linelist = LineList::parse(doc);
        catalogue = std::make_unique<Catalogue>(shared, boxes, clipboard, focus);
        catalogue->loadlines();
        catalogue->AreaTxt2Change();
        catalogue->areaclick(catalogue->sb.highlight);
        // The caller's own onsubmit is captured by value before it is replaced, so a test can
        // still observe tasks. Recording happens under the lock because submissions arrive off the
        // test thread.
        options.onsubmit = [this, user = options.onsubmit](const MythreadData& task) {
            {
                std::lock_guard lock(submittedLock);
                submitted.push_back({task.Pv, Clock::now()});
            }
            if (user)
                user(task);
        };
        test = std::make_unique<LatencyTest>(shared, scheduler, *catalogue, echo ? *echo : prober,
                                             boxes, focus, options);
    }

    // Looks a row up by name in the catalogue's current order; the result is nullptr if no row has
    // that name.
    const ps* row(const QString& name) const {
        for (int i = 0; i < catalogue->vt1.count(); ++i)
            if (catalogue->vt1.record(i).name == name)
                return &catalogue->vt1.record(i);
        return nullptr;
    }

    QStringList rownames() const {
        QStringList names;
        for (int i = 0; i < catalogue->vt1.count(); ++i)
            names << catalogue->vt1.record(i).name;
        return names;
    }

    struct Submitted {
        quint64 row;
        Clock::time_point at;
    };
    // Returns a copy taken under the lock, so it can be read while the pacing side is still
    // appending.
    std::vector<Submitted> submissions() {
        std::lock_guard lock(submittedLock);
        return submitted;
    }
    // Drives the scheduler until at least n tasks have been submitted, and passes on rununtil's
    // verdict.
    bool waitsubmitted(std::size_t n) {
        return scheduler.rununtil([&] { return submissions().size() >= n; });
    }

    SharedState shared;
    WaitingScheduler scheduler;
    RecordingMessageBoxes boxes;
    RecordingClipboard clipboard;
    RecordingFocus focus;
    std::unique_ptr<Catalogue> catalogue;
    ScriptedProber prober;
    std::mutex submittedLock;
    std::vector<Submitted> submitted;
    std::unique_ptr<LatencyTest> test;
};

// Two literal addresses and one host name, so the scripted prober can answer each row differently,
// including a failure to resolve.
const QList<QPair<QString, QString>> threeLines{
    {"香港1", "10.0.0.1"}, {"香港2", "10.0.0.2"}, {"Tokyo", "tokyo.example"}};

} // namespace

TEST_F(LatencyTestTest, BatchTestWritesDelaysAndFailuresIntoTheRows) {
    prober.script("10.0.0.1", EchoResult::reply(45));
    prober.script("10.0.0.2", EchoResult::timeout());
    prober.script("tokyo.example", {EchoResult::Outcome::Unresolved, 0});
    build(document(threeLines));
    // Before any run, the button shows the idle caption and the info label has no figures
    // ("PNA/PNA").
    EXPECT_EQ(test->btn_speed.caption, "批量测速");
    EXPECT_EQ(test->lbl_info.text, "PNA/PNA");

    // The first click starts the test: speedtesting is set, the caption becomes the pause text and
    // Timer1 runs.
    test->btn_speedClick();
    EXPECT_TRUE(shared.speedtesting);
    EXPECT_EQ(test->btn_speed.caption, "暂停测速");
    EXPECT_TRUE(test->Timer1.enabled());
    // Two losses on each failing row mean at least two passes went by; 香港1 must also have left its
    // initial "NA".
    ASSERT_TRUE(scheduler.rununtil([&] {
        return row("香港2")->losttimes >= 2 && row("Tokyo")->losttimes >= 2 &&
               row("香港1")->delay != "NA";
    }));
    // The 45 ms scripted reply shows as "40". Timeouts and unresolved names both show "禁ping" in
    // this language.
    EXPECT_EQ(row("香港1")->delay, "40");
    EXPECT_EQ(row("香港1")->losttimes, 0);
    EXPECT_EQ(row("香港2")->delay, "禁ping");
    EXPECT_EQ(row("Tokyo")->delay, "禁ping");

    // The second click is the stop.
    test->btn_speedClick();
    EXPECT_FALSE(shared.speedtesting);
    EXPECT_EQ(test->btn_speed.caption, "批量测速");
    EXPECT_FALSE(test->Timer1.enabled());
    // Stopping sorts once and keeps the last results.
    EXPECT_EQ(rownames().first(), "香港1");
    EXPECT_EQ(row("香港1")->delay, "40");
    EXPECT_EQ(row("香港2")->delay, "禁ping");

    // Every batch echo uses the batch parameters: 56 payload bytes, TTL 64, 4000 ms.
    for (const EchoRequest& r : prober.requests()) {
        EXPECT_EQ(r.payloadBytes, 56);
        EXPECT_EQ(r.ttl, 64);
        EXPECT_EQ(r.timeoutMs, 4000);
    }
}

TEST_F(LatencyTestTest, EveryPassProbesEachRowOnceAndEachFailureCountsALoss) {
    // Every row times out. With langtype 2 the failure text is "Unknown" instead of "禁ping".
    prober.setfallback(EchoResult::timeout());
    build(document(threeLines));
    shared.langtype = 2;
    test->btn_speedClick();
    // Nine submissions cover at least three full passes over the three rows.
    ASSERT_TRUE(waitsubmitted(9));
    ASSERT_TRUE(scheduler.rununtil([&] { return row("香港1")->losttimes >= 3; }));
    // Losses are read before the stop and submissions after it. Every loss needs a submitted
    // probe, so the loss count can never exceed that row's submissions.
    const int losses = row("香港1")->losttimes;
    test->btn_speedClick();
    const auto sent = submissions();
    // Passes of three: each row exactly once per pass.
    for (std::size_t pass = 0; pass + 3 <= sent.size(); pass += 3) {
        std::set<quint64> rows{sent[pass].row, sent[pass + 1].row, sent[pass + 2].row};
        EXPECT_EQ(rows.size(), 3u) << "pass " << pass / 3;
    }
    const auto of = [&](quint64 id) {
        return std::count_if(sent.begin(), sent.end(), [&](auto& s) { return s.row == id; });
    };
    // The row id is taken from the row's current position, because sorting may have moved 香港1.
    EXPECT_LE(losses, of(catalogue->vt1.rowid(int(rownames().indexOf("香港1")))));
    EXPECT_EQ(row("香港1")->delay, "Unknown");
}

TEST_F(LatencyTestTest, TasksAreSubmittedFiftyMillisecondsApartAndARestartMakesNoSecondThread) {
    build(document(threeLines));
    test->btn_speedClick();
    ASSERT_TRUE(waitsubmitted(4));
    // Stop and start again before the pacing thread can notice the stop.
    test->btn_speedClick();
    test->btn_speedClick();
    ASSERT_TRUE(waitsubmitted(10));
    test->btn_speedClick();
    const auto sent = submissions();
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].at - sent[i - 1].at, std::chrono::milliseconds(50)) << "task " << i;
}

// Replies of 300, 20 and 100 ms give the expected ascending order 香港2, Tokyo, 香港1.
TEST_F(LatencyTestTest, StartingSortsByDelayAscendingAndTimer1KeepsTheTreeSorted) {
    prober.script("10.0.0.1", EchoResult::reply(300));
    prober.script("10.0.0.2", EchoResult::reply(20));
    prober.script("tokyo.example", EchoResult::reply(100));
    build(document(threeLines));
    // A header click on column 0 leaves the model sorted by name, descending. Starting must
    // override both the column and the direction.
    catalogue->vt1HeaderClick(0);
    ASSERT_EQ(catalogue->vt1.sortdirection(), Qt::DescendingOrder);
    test->btn_speedClick();
    EXPECT_EQ(catalogue->vt1.sortcolumn(), 1);
    EXPECT_EQ(catalogue->vt1.sortdirection(), Qt::AscendingOrder);
    ASSERT_TRUE(scheduler.rununtil([&] {
        return row("香港1")->delay != "NA" && row("香港2")->delay != "NA" &&
               row("Tokyo")->delay != "NA";
    }));
    // Two seconds of scheduler time let Timer1 fire and re-sort the tree with the measured delays.
    scheduler.advance(2000);
    EXPECT_EQ(rownames(), (QStringList{"香港2", "Tokyo", "香港1"}));
    EXPECT_TRUE(QRegularExpression("^\\d+/\\d+$").match(test->lbl_info.text).hasMatch())
        << test->lbl_info.text.toStdString();
    // With default options the figure after the slash is 10. Once the pool has forty echoes out it
    // reads "/40" (see the in-flight test), so it follows the pool's size.
    EXPECT_TRUE(test->lbl_info.text.endsWith("/10"));
    test->btn_speedClick();
}

TEST_F(LatencyTestTest, ResultsArrivingAfterTheStopAreDiscarded) {
    build(document(threeLines));
    // hold() keeps every echo blocked until release(), so the stop below happens while a result is
    // still outstanding.
    prober.hold();
    test->btn_speedClick();
    ASSERT_TRUE(prober.waitstarted(1));
    test->btn_speedClick();
    prober.release();
    // waitidle lets the held echo finish, and runPosted delivers whatever it posted. Nothing may
    // reach the rows or the label after the stop.
    ASSERT_TRUE(test->waitidle(std::chrono::seconds(20)));
    scheduler.runPosted();
    EXPECT_EQ(test->lbl_info.text, "PNA/PNA");
    for (const QString& name : rownames())
        EXPECT_EQ(row(name)->delay, "NA");
}

// The old rows are scripted at 500 ms. If their late results landed on the new rows, LA and NY
// would show that value instead of the unscripted "9".
TEST_F(LatencyTestTest, ResultsForRowsRemovedByARebuildAreLeftAlone) {
    prober.script("10.0.0.1", EchoResult::reply(500));
    prober.script("10.0.0.2", EchoResult::reply(500));
    build(document(threeLines, {{"LA", "10.1.0.1"}, {"NY", "10.1.0.2"}}));
    prober.hold();
    test->btn_speedClick();
    ASSERT_TRUE(prober.waitstarted(1));
    test->btn_speedClick();
    // Index 2 is the [US] section. Rebuilding gives the rows new ids, so the old ids no longer
    // resolve (see LineTreeModel's stale-id test).
    catalogue->areaclick(2); // a rebuild: the old rows are gone
    ASSERT_EQ(rownames(), (QStringList{"LA", "NY"}));
    test->btn_speedClick(); // running again while the old echo is still out
    prober.release();
    ASSERT_TRUE(
        scheduler.rununtil([&] { return row("LA")->delay != "NA" && row("NY")->delay != "NA"; }));
    EXPECT_EQ(row("LA")->delay, "9");
    EXPECT_EQ(row("NY")->delay, "9");
    test->btn_speedClick();
}

TEST_F(LatencyTestTest, WithoutALineTheButtonFocusesTheSelectorAndStartsNothing) {
    // A document with only an empty section leaves no line to test. The click then only moves
    // focus to the line selector.
    build("[空]\n");
    test->btn_speedClick();
    EXPECT_FALSE(shared.speedtesting);
    EXPECT_FALSE(test->Timer1.enabled());
    EXPECT_EQ(focus.controls, (QStringList{"IPAddrTxt"}));
    EXPECT_EQ(test->btn_speed.caption, "批量测速");
}

TEST_F(LatencyTestTest, EndingTheTestForALinkLeavesTheOrderAlone) {
    prober.script("10.0.0.1", EchoResult::reply(300));
    build(document(threeLines));
    test->btn_speedClick();
    ASSERT_TRUE(scheduler.rununtil([&] { return row("香港1")->delay != "NA"; }));
    const QStringList order = rownames();
    // endbatchtest stops like the button but, unlike the button's stop, does not sort.
    test->endbatchtest();
    EXPECT_FALSE(shared.speedtesting);
    EXPECT_FALSE(test->Timer1.enabled());
    EXPECT_EQ(test->btn_speed.caption, "批量测速");
    EXPECT_EQ(rownames(), order);
}

// Sixty held echoes with 1 ms pacing and a 20 ms pool evaluation: in-flight echoes reach 40 and
// stop there, while all 60 tasks are still submitted and the rest wait in the queue.
TEST_F(LatencyTestTest, NoMoreThanFortyEchoesAreEverInFlight) {
    QList<QPair<QString, QString>> lines;
    for (int i = 0; i < 60; ++i)
        lines.append({QString("线路%1").arg(i), QString("10.2.0.%1").arg(i + 1)});
    LatencyTest::Options options;
    options.pacingMs = 1;
    options.pool.evaluateMs = 20;
    prober.hold();
    build(document(lines), options);
    test->btn_speedClick();
    ASSERT_TRUE(prober.waitinflight(40));
    ASSERT_TRUE(waitsubmitted(60));
    EXPECT_EQ(prober.maxinflight(), 40);
    // poolstatus refreshes lbl_info from the pool's current state.
    test->poolstatus();
    EXPECT_TRUE(test->lbl_info.text.endsWith("/40")) << test->lbl_info.text.toStdString();
    test->btn_speedClick();
    prober.release();
}

TEST(ProbePool, ServesTasksInSubmissionOrder) {
    ScriptedProber prober;
    prober.hold();
    {
        // A pool limited to one thread: the first task blocks in the held echo, so the other five
        // must be waiting in the queue.
        ProbePool pool({1, 1, 2000});
        for (int i = 0; i < 6; ++i)
            pool.submit([&prober, i] { prober.echo(QString::number(i), {}); });
        ASSERT_TRUE(prober.waitstarted(1));
        EXPECT_EQ(pool.queued(), 5);
        EXPECT_EQ(pool.threads(), 1);
        prober.release();
        // The pool goes out of scope before the host list is read. The hosts must appear in the
        // order the tasks were submitted.
        ASSERT_TRUE(prober.waitstarted(6));
    }
    EXPECT_EQ(prober.hosts(), (QStringList{"0", "1", "2", "3", "4", "5"}));
}

TEST(ProbePool, GrowsToFortyThreadsAndNoFurther) {
    ScriptedProber prober;
    prober.hold();
    // The pool starts with 10 threads (the first figure) and is capped at 40 (the second). A
    // hundred held tasks force it to grow to the cap: 40 running and 60 queued.
    ProbePool pool({10, 40, 10});
    EXPECT_EQ(pool.threads(), 10);
    for (int i = 0; i < 100; ++i)
        pool.submit([&prober] { prober.echo("x", {}); });
    ASSERT_TRUE(prober.waitinflight(40));
    EXPECT_EQ(prober.maxinflight(), 40);
    EXPECT_EQ(pool.threads(), 40);
    EXPECT_EQ(pool.queued(), 60);
    prober.release();
    ASSERT_TRUE(prober.waitstarted(100));
    // After release all 100 tasks run without passing the cap. The thread count never falls below
    // the starting ten.
    EXPECT_LE(prober.maxinflight(), 40);
    EXPECT_GE(pool.threads(), 10);
}

TEST(ProbePool, ATaskThatThrowsIsDroppedAndTheWorkerGoesOn) {
    ScriptedProber prober;
    ProbePool pool({1, 1, 2000});
    // The single worker survives the exception, so the second task still runs on it.
    pool.submit([] { throw std::runtime_error("dies"); });
    pool.submit([&prober] { prober.echo("after", {}); });
    ASSERT_TRUE(prober.waitstarted(1));
    EXPECT_EQ(prober.hosts(), (QStringList{"after"}));
}

// The single test.

TEST_F(LatencyTestTest, SingleTestListsSevenEchoesInTheSpeedTestWindow) {
    // Eight results, of which one series takes seven. The 0 ms reply shows as "time<10 ms", and
    // the 1000 ms reply counts as a time-out under the 1000 ms single-test limit. The eighth
    // result is what the retry starts with.
    prober.sequence("10.0.0.2", {EchoResult::reply(0), EchoResult::reply(5), EchoResult::reply(999),
                                 EchoResult::timeout(), EchoResult::reply(1000),
                                 EchoResult::reply(1), EchoResult::reply(2), EchoResult::reply(3)});
    build(document(threeLines));
    // Index 1 chooses 香港2 as the line for the single test.
    catalogue->IPAddrTxtChange(1);
    // Holding keeps the series running, so the button state and the second request below are
    // observed mid-run.
    prober.hold();
    test->cesuClick();
    EXPECT_FALSE(test->cesu.enabled);
    EXPECT_TRUE(test->TForm1.visible);
    EXPECT_EQ(test->TForm1.caption, "速度测试");
    EXPECT_EQ(test->TForm1.Button1, "重新测试");
    // A second request while the series runs does nothing.
    test->Button1Click();
    prober.release();
    ASSERT_TRUE(scheduler.rununtil([&] { return test->cesu.enabled; }));
    EXPECT_EQ(test->TForm1.ListBox1,
              (QStringList{"香港2:  time<10 ms", "香港2:  time=5 ms", "香港2:  time=999 ms",
                           "Request timed out.", "Request timed out.", "香港2:  time=1 ms",
                           "香港2:  time=2 ms"}));
    // Seven echoes were started, all with 32 payload bytes and a 1000 ms limit.
    EXPECT_EQ(prober.started(), 7);
    for (const EchoRequest& r : prober.requests()) {
        EXPECT_EQ(r.payloadBytes, 32);
        EXPECT_EQ(r.timeoutMs, 1000);
    }
    EXPECT_TRUE(boxes.shown.isEmpty());

    // The retry button empties the list and tests again.
    test->Button1Click();
    ASSERT_TRUE(scheduler.rununtil([&] { return test->cesu.enabled; }));
    EXPECT_EQ(test->TForm1.ListBox1.size(), 7);
    EXPECT_EQ(test->TForm1.ListBox1.first(), "香港2:  time=3 ms");
}

TEST_F(LatencyTestTest, SingleTestEndsEarlyWhenARequestFails) {
    // The second echo fails to resolve, so the series stops after one listed reply.
    prober.sequence("tokyo.example", {EchoResult::reply(4), {EchoResult::Outcome::Unresolved, 0}});
    build(document(threeLines));
    catalogue->IPAddrTxtChange(2);
    shared.langtype = 2;
    test->cesuClick();
    ASSERT_TRUE(scheduler.rununtil([&] { return test->cesu.enabled; }));
    EXPECT_EQ(test->TForm1.ListBox1, (QStringList{"Tokyo:  time=4 ms"}));
    EXPECT_EQ(test->TForm1.caption, "Test Speed");
    EXPECT_EQ(test->TForm1.Button1, "Retry Test");
}

TEST_F(LatencyTestTest, SingleTestRefusals) {
    // Empty, blank and placeholder texts only move focus. A name with no matching line shows the
    // error box instead. In no case does the form open, the button get disabled or an echo start.
    build(document(threeLines) + "[别的]\n选择服务器=x\n");
    struct Case {
        QString line;
        bool focused;
        bool message;
    };
    const Case cases[] = {
        {"", true, false},
        {"   ", true, false},
        {"请选择服务器", true, false},
        {"不存在", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        focus.controls.clear();
        boxes.shown.clear();
        catalogue->IPAddrTxt.text = c.line;
        test->cesuClick();
        EXPECT_EQ(focus.controls.size(), c.focused ? 1 : 0);
        ASSERT_EQ(boxes.shown.size(), c.message ? 1 : 0);
        if (c.message)
            EXPECT_EQ(boxes.shown.first().text, "发生错误，请关闭程序再重新运行");
        EXPECT_TRUE(test->cesu.enabled);
        EXPECT_FALSE(test->TForm1.visible);
    }
    EXPECT_EQ(prober.started(), 0);
}

TEST_F(LatencyTestTest, AReplyWithoutAChosenLineWarnsAndStillListsIt) {
    build(document(threeLines));
    shared.langtype = 2;
    // Index -1 leaves no line chosen. A reply delivered directly then raises the English warning
    // and is still listed, with an empty name before the colon.
    catalogue->IPAddrTxtChange(-1);
    test->ICMPReply(EchoResult::reply(7));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.first().text, "The error occurred, please retry");
    EXPECT_EQ(test->TForm1.ListBox1, (QStringList{":  time=7 ms"}));
}

// Real echoes.

TEST_F(LatencyTestTest, LoopbackAnswersTheBatchAndTheSingleTest) {
    if (!isroot())
        GTEST_SKIP() << "raw ICMP sockets need root";
    OpingProber real;
    // Both rows are loopback addresses, so the real prober answers each pass without loss.
    build(document({{"本机", "127.0.0.1"}, {"本机2", "127.0.0.2"}}), {}, &real);
    test->btn_speedClick();
    ASSERT_TRUE(scheduler.rununtil(
        [&] { return row("本机")->delay != "NA" && row("本机2")->delay != "NA"; }));
    test->btn_speedClick();
    for (const QString& name : {QString("本机"), QString("本机2")}) {
        bool number = false;
        row(name)->delay.toInt(&number);
        EXPECT_TRUE(number) << row(name)->delay.toStdString();
        EXPECT_EQ(row(name)->losttimes, 0);
    }

    // No line is chosen explicitly; the expected text shows the single test runs on 本机.
    test->cesuClick();
    ASSERT_TRUE(scheduler.rununtil([&] { return test->cesu.enabled; }));
    ASSERT_EQ(test->TForm1.ListBox1.size(), 7);
    for (const QString& line : test->TForm1.ListBox1)
        EXPECT_TRUE(QRegularExpression("^本机:  time(<10|=\\d+) ms$").match(line).hasMatch())
            << line.toStdString();
}

namespace {

// Runs ip with an argument vector that is null-terminated and starts with "ip". The result is ip's
// exit code, 127 if exec failed, or -1 if the child did not exit normally.
int runip(const char* const* args) {
    const pid_t pid = fork();
    if (pid == 0) {
        execvp("ip", const_cast<char* const*>(args));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a fresh network namespace: a veth pair whose near end holds
// 10.77.0.1/24 and whose far end has no one behind it.
bool makenetwork() {
    // unshare moves only the calling process into a new namespace, which is why the test calls
    // this from a forked child.
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    // Rows are padded to twelve slots. Each step ends in an explicit nullptr, which execvp needs
    // as the end of its argument list.
    const char* const steps[][12] = {
        {"ip", "link", "set", "lo", "up", nullptr},
        {"ip", "link", "add", "qv0", "type", "veth", "peer", "name", "qv1", nullptr},
        {"ip", "addr", "add", "10.77.0.1/24", "dev", "qv0", nullptr},
        {"ip", "link", "set", "qv0", "up", nullptr},
        {"ip", "link", "set", "qv1", "up", nullptr},
    };
    for (const auto& step : steps)
        if (runip(step) != 0)
            return false;
    return true;
}

} // namespace

TEST_F(LatencyTestTest, AnAddressWithNoHostShowsTheFailureAndCountsALossPerPass) {
    if (!isroot())
        GTEST_SKIP() << "a private network namespace and raw ICMP sockets need root";
    // Flushing before fork keeps buffered output from being written by both processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child does the whole test and reports through its exit code, which the parent decodes
    // below.
    if (child == 0) {
        int code = 0;
        if (!makenetwork()) {
            code = 10;
        } else {
            OpingProber real;
            LatencyTest::Options options;
            // The failure path is what counts here, not the four seconds.
            options.batchEcho.timeoutMs = 300;
            build(document({{"无主机", "10.77.0.99"}, {"网关", "10.77.0.1"}}), options, &real);
            test->btn_speedClick();
            const bool done = scheduler.rununtil(
                [&] { return row("无主机")->losttimes >= 3 && row("网关")->delay != "NA"; });
            test->btn_speedClick();
            const auto sent = submissions();
            // Counts the submissions to the no-host row by its current row id, for the check that
            // losses never exceed probes.
            const int submittedTo = int(std::count_if(sent.begin(), sent.end(), [&](auto& s) {
                return s.row == catalogue->vt1.rowid(rownames().indexOf("无主机"));
            }));
            if (!done)
                code = 11;
            else if (row("无主机")->delay != "禁ping")
                code = 12;
            else if (row("网关")->losttimes != 0 || row("网关")->delay == "禁ping")
                code = 13;
            else if (row("无主机")->losttimes > submittedTo)
                code = 14;
            // _exit runs no destructors, so the fixture's teardown (release, then destroy) is done
            // here by hand.
            prober.release();
            test.reset();
        }
        // _exit also skips flushing stdio, so the child's output is flushed first.
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: namespace setup, 11: no result, 12: wrong text, 13: gateway failed, 14: more "
           "losses than probes";
}
