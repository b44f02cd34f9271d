// The connection engine end to end inside the lab: real pppd options
// files, the real pptp client and xl2tpd, the lab's PPP peer standing in for
// pppd, real routes and DNS files of the lab's client machine, and the
// reference management server. Runs only inside the lab's client node.
#include "labclient.h"
#include "support/qtprinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Lab address that, once a link is up, each test expects the kernel to route over a ppp device and
// to answer ping.
const QString game = QStringLiteral("10.202.0.100");

// Waits up to 30 seconds and returns standard output only; code is -1 when the process did not
// exit normally, so a crash never looks like exit 0.
QString output(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The routing table without the run-long bypass route, which stays.
QString routes(const QString& bypass) {
    QStringList kept;
    for (const QString& line :
         output("ip", {"-4", "route", "show", "table", "all"}).split('\n', Qt::SkipEmptyParts)) {
        if (bypass.isEmpty() || !line.startsWith(bypass + " "))
            kept << line;
    }
    return kept.join('\n');
}

QString resolvconf() {
    QFile f("/etc/resolv.conf");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool pings(const QString& address) {
    int code = -1;
    // Two echo requests, each waiting three seconds at most; only exit code 0 counts as reached.
    output("ping", {"-c", "2", "-W", "3", address}, &code);
    return code == 0;
}

QString lab() {
    return qEnvironmentVariable("QV_LAB_TOOL");
}

class EngineInTheLab : public ::testing::Test {
protected:
    void SetUp() override {
        // Any value but exactly 1 skips, so the suite can be built and run outside the lab.
        if (qEnvironmentVariable("QV_LAB") != "1")
            GTEST_SKIP() << "runs inside the lab's client node (tools/lab/lab exec client)";
        client = std::make_unique<LabClient>();
        ASSERT_TRUE(client->start()) << client->signin.Label3.text.toStdString();
    }
    void TearDown() override { client.reset(); }

    // Returns false without dialling if the line is not in the catalogue; otherwise clicks connect
    // and polls the shared state for up to ms.
    bool connectUp(const QString& line, int ms = 30000) {
        if (!client->choose(line))
            return false;
        client->engine.btn_connClick();
        return client->waitFor([this] { return client->state.vpnconnected; }, ms);
    }

    // Returns the reference server's link with this uniqueid, or an empty object whose fields read
    // as 0, false or empty, so the waits below simply poll again.
    QJsonObject serverLink(const QString& uniqueid) {
        const HttpReply reply =
            client->http.get("http://" + client->state.serverhost + "/refserver/state", 5000);
        const QJsonArray links = QJsonDocument::fromJson(reply.text.toUtf8())["links"].toArray();
        for (const auto& value : links) {
            const QJsonObject link = value.toObject();
            if (link["uniqueid"].toString() == uniqueid)
                return link;
        }
        return {};
    }

    std::unique_ptr<LabClient> client;
};

} // namespace

TEST_F(EngineInTheLab, ModeOneBothRowsAndModeTwoCarryTrafficAndUndoEverything) {
    // All cases share one client, so each disconnect must fully undo its link before the next case
    // connects.
    struct Case {
        const char* name;
        const char* line;
        bool pptp;
        bool enhanced;
    } const cases[] = {
        {"mode one, enhanced encryption", "上海电信 SH1", true, true},
        {"mode one, optional encryption", "上海电信 SH1", true, false},
        {"mode two, marknum 5", "南京移动 NJ1", false, true},
    };
    // The user's DNS choice is switched to while a link is up.
    const QString chosenDns = QStringLiteral("10.202.0.53");
    client->state.selectdnsvalue = chosenDns;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& e = client->engine;
        // The pptp flag picks rb_pptpClick and otherwise rb_lp2pClick; sCheckBox1 carries the
        // enhanced flag.
        c.pptp ? e.rb_pptpClick() : e.rb_lp2pClick();
        client->model.sCheckBox1.checked = c.enhanced;
        // The bypass route appears with the first connect and stays for the run.
        const QString tableBefore = routes(client->state.bypassip);
        const QString dnsBefore = resolvconf();

        ASSERT_TRUE(connectUp(QString::fromUtf8(c.line)))
            << client->model.statuslabel.text.toStdString();
        // The chosen DNS server must be in resolv.conf as soon as the link is reported up.
        EXPECT_TRUE(resolvconf().contains(chosenDns)) << resolvconf().toStdString();
        // pppd puts its default route in place just after the address.
        EXPECT_TRUE(client->waitFor(
            [] {
                return output("ip", {"route", "get", game}).contains("dev ppp");
            },
            5000));
        EXPECT_TRUE(pings(game));
        // The counters are read through the connection handle the engine left in the shared state;
        // both must be above zero after the ping.
        client->dialer.setStatisticsHandle(client->state.rasconnhandle);
        client->dialer.refreshStatistics();
        EXPECT_GT(client->dialer.bytesSent(), 0u) << output("ip", {"-s", "link"}).toStdString()
                                                  << client->model.datalabel.text.toStdString();
        EXPECT_GT(client->dialer.bytesReceived(), 0u);
        // Waits up to six seconds for the data label to show the expected text before
        // disconnecting.
        ASSERT_TRUE(client->waitFor(
            [this] { return client->model.datalabel.text.contains(QStringLiteral("在线时间")); },
            6000));

        e.btn_disconnClick();
        // State and button change within the click itself, while the routes below are polled
        // instead.
        EXPECT_FALSE(client->state.vpnconnected);
        EXPECT_TRUE(client->model.btn_conn.enabled);
        // pppd puts back the default route it replaced as it ends.
        EXPECT_TRUE(
            client->waitFor([&] { return routes(client->state.bypassip) == tableBefore; }, 20000))
            << routes(client->state.bypassip).toStdString();
        // resolv.conf must match its earlier content exactly, and no ppp interface may remain.
        EXPECT_EQ(resolvconf(), dnsBefore);
        EXPECT_FALSE(output("ip", {"-o", "link"}).contains(" ppp"));
    }
}

TEST_F(EngineInTheLab, ExitWhileConnectedWithTheLockoutPutsTheMachineBack) {
    // Unfiltered snapshots, because after the exit sequence the whole table, bypass route
    // included, must match them.
    const QString tableBefore = routes({});
    const QString dnsBefore = resolvconf();
    client->model.settings.stoplocalcheck.checked = true;
    client->state.selectdnsvalue = QStringLiteral("10.202.0.53");
    client->engine.rb_pptpClick();
    ASSERT_TRUE(connectUp(QStringLiteral("上海电信 SH1")));
    EXPECT_TRUE(pings(game));
    // Disconnected with the lockout on, the machine stays off the network.
    client->engine.btn_disconnClick();
    // With the lockout on, no default route remains, yet resolv.conf is already restored.
    EXPECT_FALSE(routes({}).contains("default"));
    EXPECT_EQ(resolvconf(), dnsBefore);

    // A second connect gives the exit below a live link and changed DNS to undo.
    ASSERT_TRUE(connectUp(QStringLiteral("上海电信 SH1")));
    EXPECT_NE(resolvconf(), dnsBefore);
    // The tray's exit while connected, then the exit sequence.
    client->life.N7Click();
    client->life.FormClose();
    EXPECT_TRUE(client->waitFor([&] { return routes({}) == tableBefore; }, 20000))
        << routes({}).toStdString();
    EXPECT_EQ(resolvconf(), dnsBefore);
    EXPECT_FALSE(output("ip", {"-o", "link"}).contains(" ppp"));
}

TEST_F(EngineInTheLab, ExitWithTheLinkStillUpPutsTheMachineBack) {
    const QString tableBefore = routes({});
    const QString dnsBefore = resolvconf();
    client->state.selectdnsvalue = QStringLiteral("10.202.0.53");
    client->engine.rb_lp2pClick();
    ASSERT_TRUE(connectUp(QStringLiteral("上海电信 SH1")));
    EXPECT_NE(resolvconf(), dnsBefore);
    // No disconnect comes first: FormClose alone must bring the link down and restore routes and
    // DNS.
    client->life.FormClose();
    EXPECT_TRUE(client->waitFor([&] { return routes({}) == tableBefore; }, 20000))
        << routes({}).toStdString();
    EXPECT_EQ(resolvconf(), dnsBefore);
}

TEST_F(EngineInTheLab, PreconnectLineIsReportedWithGrowingCounters) {
    client->engine.rb_pptpClick();
    ASSERT_TRUE(connectUp(QStringLiteral("杭州联通 HZ1")));
    EXPECT_FALSE(client->state.directauth);
    EXPECT_TRUE(pings(game));
    const QString id = client->state.uniqueid;
    // reports must reach 1 within 8 seconds and 2 within 20 more, and xmitdata must grow between
    // them, so each report carries live counters.
    ASSERT_TRUE(client->waitFor([&] { return serverLink(id)["reports"].toInt() >= 1; }, 8000));
    // xmitdata and onlinetime arrive as JSON strings and are parsed as numbers.
    const qint64 first = serverLink(id)["xmitdata"].toString().toLongLong();
    EXPECT_TRUE(pings(game));
    ASSERT_TRUE(client->waitFor([&] { return serverLink(id)["reports"].toInt() >= 2; }, 20000));
    const QJsonObject second = serverLink(id);
    EXPECT_GT(second["xmitdata"].toString().toLongLong(), first);
    EXPECT_EQ(second["serverip"].toString(), "10.201.1.12");
    EXPECT_FALSE(second["clientip"].toString().isEmpty());

    client->engine.btn_disconnClick();
    // Read once with no wait, so the stopped report must already be in when btn_disconnClick
    // returns.
    const QJsonObject ended = serverLink(id);
    EXPECT_TRUE(ended["stopped"].toBool());
    EXPECT_GE(ended["onlinetime"].toString().toLongLong(), 20000);
}

TEST_F(EngineInTheLab, WrongPasswordShowsTheAuthenticationText) {
    client->engine.rb_pptpClick();
    client->state.loginpass = QStringLiteral("not-the-password");
    ASSERT_TRUE(client->choose(QStringLiteral("上海电信 SH1")));
    client->engine.btn_connClick();
    ASSERT_TRUE(client->waitFor(
        [this] { return client->model.statuslabel.text.startsWith(QStringLiteral("错误：691")); },
        20000))
        << client->model.statuslabel.text.toStdString();
    EXPECT_TRUE(client->model.btn_conn.enabled);
}

TEST_F(EngineInTheLab, DeadLineEndsInTheOutcomeCheck) {
    client->engine.rb_pptpClick();
    ASSERT_TRUE(client->choose(QStringLiteral("无锡电信 WX1")));
    client->engine.btn_connClick();
    ASSERT_TRUE(client->waitFor(
        [this] {
            return client->model.statuslabel.text == QStringLiteral("不能连接，请更换其它线路再试");
        },
        20000))
        << client->model.statuslabel.text.toStdString();
    EXPECT_FALSE(client->model.sCheckBox1.enabled);
    EXPECT_TRUE(client->model.btn_conn.enabled);
}

TEST_F(EngineInTheLab, ServerSideGoneIsNoticedAndRedialled) {
    if (lab().isEmpty())
        GTEST_SKIP() << "QV_LAB_TOOL names the lab command";
    // Redial is on with redialtime 15, so the engine dials again by itself after the loss.
    client->model.settings.redialcheck.checked = true;
    client->model.settings.redialtime.text = "15";
    client->engine.rb_pptpClick();
    ASSERT_TRUE(connectUp(QStringLiteral("上海电信 SH1")));
    int code = -1;
    // The line's own PPP peers only: every lab shares one process table.
    const QString killPeers = QStringLiteral(
        "me=$(readlink /proc/self/ns/net); for p in /proc/[0-9]*; do "
        "[ \"$(readlink $p/ns/net 2>/dev/null)\" = \"$me\" ] && "
        "tr '\\0' ' ' < $p/cmdline 2>/dev/null | grep -qE '[/]usr/sbin/pppd|[p]pppeer' && "
        "kill -TERM ${p#/proc/}; done; true");
    // Runs the script on node sh1 through the lab command named by QV_LAB_TOOL.
    output(lab(), {"exec", "sh1", "--", "sh", "-c", killPeers}, &code);
    ASSERT_EQ(code, 0);
    // The loss must be noticed within 25 seconds and a balloon shown, then the redial must finish
    // within 30 with redialcount exactly 1.
    ASSERT_TRUE(client->waitFor([this] { return !client->state.vpnconnected; }, 25000));
    // QuietTray stores each balloon as title, colon and text, so contains matches within the text
    // part.
    EXPECT_TRUE(client->tray.balloons.last().contains(QStringLiteral("已经断开连接")));
    ASSERT_TRUE(client->waitFor([this] { return client->state.vpnconnected; }, 30000));
    EXPECT_EQ(client->state.redialcount, 1);
    EXPECT_TRUE(pings(game));
}

TEST_F(EngineInTheLab, AutomaticChangeMovesThroughThreeLines) {
    client->model.settings.aclcheck.checked = true;
    client->model.settings.acltime.text = "30";
    client->engine.rb_pptpClick();
    ASSERT_TRUE(connectUp(QStringLiteral("上海电信 SH1")));
    // seen gains an entry only when IPAddrTxt's text differs from the last one, so four entries
    // mean the start line plus three changes.
    QStringList seen{client->catalogue.IPAddrTxt.text};
    ASSERT_TRUE(client->waitFor(
        [&] {
            const QString now = client->catalogue.IPAddrTxt.text;
            if (seen.last() != now)
                seen << now;
            return seen.size() >= 4;
        },
        3 * 40000 + 20000))
        << seen.join(" > ").toStdString();
    EXPECT_EQ(seen.size(), 4);
}
