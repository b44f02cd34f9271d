/*
 * Runs two kinds of latency test over the catalogue's lines. In the batch test, a PacingThread
 * walks the tree's targets and submits each one to a ProbePool; its workers echo the target and
 * post results back to the window thread, which writes them into tree rows. In the single test,
 * one decoded address is echoed several times on its own thread, and each reply is listed in
 * TForm1. All work from other threads reaches the window through post, which runs it only while
 * alive_ still exists. shared_.speedtesting is the batch on/off flag that the buttons set and the
 * workers read.
 */
#include "catalogue/latencytest.h"

#include "catalogue/catalogue.h"
#include "catalogue/cataloguetexts.h"
#include "catalogue/focus.h"
#include "catalogue/pacingthread.h"
#include "catalogue/probetexts.h"
#include "core/language.h"
#include "core/messageboxes.h"
#include "core/scheduler.h"
#include "core/sharedstate.h"
#include "core/strings.h"
#include "host/fielddecoding.h"

#include <algorithm>

namespace qv {

namespace {

// The caption names the action a click will take: pause while a batch runs, start otherwise.
QString batchcaption(int langtype, bool running) {
    return running ? Language::choose(langtype, QStringLiteral("暂停测速"),
                                      QStringLiteral("Pause Speed"))
                   : Language::choose(langtype, QStringLiteral("批量测速"),
                                      QStringLiteral("Bat Speed"));
}

} // namespace

LatencyTest::LatencyTest(SharedState& shared, Scheduler& scheduler, Catalogue& catalogue,
                         IcmpProber& prober, MessageBoxes& boxes, Focus& focus, Options options)
    : Timer1(scheduler, QStringLiteral("Timer1"), 2000), shared_(shared), scheduler_(scheduler),
      catalogue_(catalogue), prober_(prober), boxes_(boxes), focus_(focus),
      options_(std::move(options)) {
    cesu.caption = QStringLiteral("单个测速");
    btn_speed.caption = QStringLiteral("批量测速");
    lbl_info.text = QStringLiteral("PNA/PNA");
    lbl_info.visible = false;
    Timer1.setHandler([this] { Timer1Timer(); });
    // The catalogue calls this after a header click; the destructor clears the hook before the
    // pool is destroyed.
    catalogue_.setpoolstatus([this] { poolstatus(); });

    // submit runs on the pacing thread and copies the row and address into the task, so a pool
    // worker never reads the tree.
    pool_ = std::make_unique<ProbePool>(options_.pool);
    PacingThread::Hooks hooks;
    hooks.targets = [this] { return catalogue_.vt1.targets(); };
    hooks.submit = [this](const ProbeTarget& target) {
        MythreadData task{target.row, target.ip};
        pool_->submit([this, task] { tp1ProcessRequest(task); });
        if (options_.onsubmit)
            options_.onsubmit(task);
    };
    // passended and stopped run on the pacing thread, so their tree and label changes are posted
    // to the window thread.
    hooks.passended = [this] {
        post([this] {
            catalogue_.vt1.sortrows();
            poolstatus();
        });
    };
    hooks.stopped = [this] {
        post([this] {
            lbl_info.text = QStringLiteral("PNA/PNA");
            signal.touch();
        });
    };
    // The pacing thread is given shared_.speedtesting, the same flag that btn_speedClick and
    // endbatchtest set.
    pacing_ =
        std::make_unique<PacingThread>(shared_.speedtesting, options_.pacingMs, std::move(hooks));
}

LatencyTest::~LatencyTest() {
    catalogue_.setpoolstatus({});
    // Threads first: they call back into this object.
    pacing_.reset();
    // The pacing thread goes before the pool it submits to.
    pool_.reset();
    // This stops the series loop after its current echo; join then waits for that echo to finish.
    singleQuit_ = true;
    if (single_.joinable())
        single_.join();
    // Work they posted and the window thread has not run yet is now dropped.
    alive_.reset();
}

// Captures a weak copy of alive_. Once the destructor resets alive_, lock() fails and work still
// queued is skipped instead of touching a destroyed object.
void LatencyTest::post(std::function<void()> work) {
    std::weak_ptr<int> alive = alive_;
    scheduler_.post([alive, work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

bool LatencyTest::pacing() const {
    return pacing_->running();
}

// Both waits share one bound. For example, with 500 ms and the pacing thread taking 300 ms to
// finish, the pool gets the remaining 200 ms; a negative remainder becomes 0.
bool LatencyTest::waitidle(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    if (!pacing_->waitfinished(bound))
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return pool_->waitfordone(std::max(left, std::chrono::milliseconds(0)));
}

QString LatencyTest::speedcaption() const {
    return batchcaption(shared_.langtype, shared_.speedtesting);
}

void LatencyTest::btn_speedClick() {
    if (!shared_.speedtesting) {
        // A batch needs a selected line; otherwise the focus moves to the selector and nothing
        // starts.
        if (catalogue_.IPAddrTxt.text.trimmed().isEmpty()) {
            focus_.setfocus(QStringLiteral("IPAddrTxt"));
            return;
        }
        catalogue_.vt1.setsortcolumn(1);
        catalogue_.vt1.setsortdirection(Qt::AscendingOrder);
        shared_.speedtesting = true;
        // While the previous thread has not yet seen the stop, it simply
        // goes on; no second one starts.
        pacing_->start();
        btn_speed.caption = speedcaption();
        Timer1.setEnabled(true);
    } else {
        // Stopping never depends on the line selector: a refused search can
        // leave it without a selection while the test runs.
        shared_.speedtesting = false;
        btn_speed.caption = speedcaption();
        catalogue_.vt1.sortrows();
        Timer1.setEnabled(false);
    }
    signal.touch();
}

// Stops the batch like the button does, but without resorting the tree.
void LatencyTest::endbatchtest() {
    shared_.speedtesting = false;
    btn_speed.caption = speedcaption();
    Timer1.setEnabled(false);
    signal.touch();
}

void LatencyTest::Timer1Timer() {
    catalogue_.vt1.sortrows();
    poolstatus();
}

// With 12 requests queued and 4 threads, for example, the label reads "12/4".
void LatencyTest::poolstatus() {
    // Runs on the window thread only (the pacing thread posts its requests),
    // which keeps the status updates in order.
    lbl_info.text =
        QString::number(pool_->queued()) + QLatin1Char('/') + QString::number(pool_->threads());
    signal.touch();
}

// Runs on a pool worker. A result arriving after the batch was stopped is dropped, as is a
// Failure, so that row keeps its previous delay.
void LatencyTest::tp1ProcessRequest(const MythreadData& task) {
    const EchoResult result = prober_.echo(task.ip, options_.batchEcho);
    if (!shared_.speedtesting)
        return;
    if (result.outcome == EchoResult::Outcome::Failure)
        return;
    const quint64 row = task.Pv;
    post([this, row, result] { applyresult(row, result); });
}

// A Reply writes its formatted delay. A Timeout or Unresolved writes the failure text and adds one
// loss, so losses accumulate across passes.
void LatencyTest::applyresult(quint64 row, const EchoResult& result) {
    // A row removed by a rebuild in the meantime is simply not found.
    catalogue_.vt1.update(row, [&](ps& record) {
        if (result.outcome == EchoResult::Outcome::Reply) {
            record.delay = batchdelaytext(result.rttMs);
        } else {
            record.delay = cataloguetexts::probefailed(shared_.langtype);
            record.losttimes += 1;
        }
    });
}

void LatencyTest::cesuClick() {
    // A series is still on its way (the retry button of the speed-test
    // window can ask again meanwhile); it finishes first.
    if (singleRunning_)
        return;
    // The selector's placeholder text is refused just like an empty selection.
    const QString line = catalogue_.IPAddrTxt.text;
    if (line.contains(QStringLiteral("选择服务器"), Qt::CaseInsensitive) ||
        line.trimmed().isEmpty()) {
        focus_.setfocus(QStringLiteral("IPAddrTxt"));
        return;
    }
    // The line's value is looked up under the current area, which AreaTxt2 holds.
    const QString value = shared_.linelist.value(catalogue_.AreaTxt2.text, line);
    if (value.isEmpty()) {
        // Without a value there is no address to probe.
        boxes_.show(
            Language::choose(shared_.langtype, QStringLiteral("发生错误，请关闭程序再重新运行"),
                             QStringLiteral("Error occurred, please close the program to run")),
            cataloguetexts::apptitle(shared_.langtype), MessageBoxes::Icon::None,
            MessageBoxes::Buttons::Ok);
        return;
    }
    // Only the first comma-separated field is used; it is decoded with the catalogue's keys into
    // the address to probe.
    Fields5 fields;
    strings(value).split5(fields, QStringLiteral(","));
    const QString address = decodeline(fields[0], catalogue_.decodingkeys());

    TForm1.ListBox1.clear();
    TForm1.caption = Language::choose(shared_.langtype, QStringLiteral("速度测试"),
                                      QStringLiteral("Test Speed"));
    TForm1.Button1 = Language::choose(shared_.langtype, QStringLiteral("重新测试"),
                                      QStringLiteral("Retry Test"));
    TForm1.show();

    // cesu stays disabled until the series thread posts its end, which also clears singleRunning_.
    cesu.enabled = false;
    signal.touch();
    startsingle(address);
}

void LatencyTest::startsingle(const QString& address) {
    // The previous series may have finished but still be joinable; assigning to a joinable
    // std::thread terminates the program, so it is joined first.
    if (single_.joinable())
        single_.join();
    singleRunning_ = true;
    singleQuit_ = false;
    single_ = std::thread([this, address] {
        // Each reply or time-out is posted on its own, so the list grows as echoes finish. For
        // example, with singleCount 4 and a Failure on the second echo, only one line is listed.
        for (int i = 0; i < options_.singleCount && !singleQuit_; ++i) {
            const EchoResult result = prober_.echo(address, options_.singleEcho);
            // A request that fails outright ends the series early.
            if (result.outcome == EchoResult::Outcome::Failure ||
                result.outcome == EchoResult::Outcome::Unresolved)
                break;
            post([this, result] { ICMPReply(result); });
        }
        // This is posted even after an early break, so the button is re-enabled while the object
        // still lives.
        post([this] {
            singleRunning_ = false;
            cesu.enabled = true;
            signal.touch();
        });
    });
}

void LatencyTest::ICMPReply(const EchoResult& result) {
    const QString line = catalogue_.IPAddrTxt.text;
    if (line.isEmpty())
        boxes_.show(Language::choose(shared_.langtype,
                                     QStringLiteral("发生错误，请关闭程序再重新运行"),
                                     QStringLiteral("The error occurred, please retry")),
                    cataloguetexts::apptitle(shared_.langtype), MessageBoxes::Icon::None,
                    MessageBoxes::Buttons::Ok);
    // The name is the text before the first comma: a selection "north,3" is listed as "north".
    const QString name = line.section(QLatin1Char(','), 0, 0);
    TForm1.ListBox1 << replyline(name, result);
    TForm1.touch();
}

// While a series is still running, cesuClick returns at once, and the old series goes on filling
// the list just cleared.
void LatencyTest::Button1Click() {
    TForm1.ListBox1.clear();
    TForm1.touch();
    cesuClick();
}

void LatencyTest::applylanguage() {
    cesu.caption = Language::choose(shared_.langtype, QStringLiteral("单个测速"),
                                    QStringLiteral("Speed test"));
    // Uses speedcaption, so the batch caption keeps matching whether a batch is running.
    btn_speed.caption = speedcaption();
    signal.touch();
}

} // namespace qv
