/*
 * Checks the size limit on fetching the line list at two levels. At the transport, getlinelist and
 * getAtMost must refuse any reply over their limit. At the procedure, LineListRefresh must treat
 * an over-limit or over-long document as a failed load: it shows one message box and keeps the old
 * catalogue. Real HTTP runs against LoopbackHttpServer, while the refresh uses ScriptedTransport
 * and RecordingMessageBoxes.
 */
#include "core/manualscheduler.h"
#include "core/sharedstate.h"
#include "service/curltransport.h"
#include "service/linelistprocedure.h"
#include "support/loopbackhttpserver.h"
#include "support/recordingmessageboxes.h"
#include "support/scriptedtransport.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::test::HttpResponseScript;
using qv::test::LoopbackHttpServer;

namespace {

// A catalogue document of exactly size bytes: one area, then filler lines.
QByteArray listOfSize(qsizetype size) {
    // The area header takes 20 bytes and ';' fills the rest, so size must be at least 20. For 4096
    // that leaves 4076 filler bytes, and for 101 it leaves 81.
    QByteArray doc = "[SH]\r\nSH1=10.0.0.1\r\n";
    doc += QByteArray(size - doc.size(), ';');
    return doc;
}

} // namespace

// Each case gets a fresh server. A list at the limit loads whole. One byte over fails whether or
// not Content-Length announced it.
TEST(LineListBound, TheTransportReadsNoListLongerThanTheBound) {
    constexpr qint64 bound = 4096;
    const struct {
        const char* name;
        qsizetype size;
        bool withLength;
        bool ok;
    } cases[] = {
        {"AtTheBoundWithLength", bound, true, true},
        {"AtTheBoundUntilClose", bound, false, true},
        {"OneOverWithLength", bound + 1, true, false},
        {"OneOverUntilClose", bound + 1, false, false},
        {"FarOver", 8 * bound, false, false},
    };
    CurlTransport transport;
    for (const auto& c : cases) {
        LoopbackHttpServer server;
        HttpResponseScript script = HttpResponseScript::text(listOfSize(c.size));
        script.contentLength = c.withLength;
        server.route("/list", script);
        const QString text = getlinelist(transport, server.url("/list"), bound);
        EXPECT_EQ(!text.isEmpty(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(text.size(), c.size) << c.name;
        }
        // The transport's own, larger bound still holds for every other reply.
        const HttpReply plain = transport.get(server.url("/list"), 10000);
        // The same oversized reply still reads through plain get, so the tighter limit applies
        // only to getlinelist.
        EXPECT_TRUE(plain.ok) << c.name;
    }
}

// The smaller of the call's limit and maxReplyBytes applies. With 100 and 4096, a 101-byte list
// fails.
TEST(LineListBound, TheTighterOfTheTwoBoundsHolds) {
    CurlTransport::Options options;
    options.maxReplyBytes = 100;
    CurlTransport transport(options);
    LoopbackHttpServer server;
    server.route("/list", HttpResponseScript::text(listOfSize(101)));
    EXPECT_FALSE(transport.getAtMost(server.url("/list"), 4096, 10000).ok);
}

// The refresh limit is 256 bytes, so a 257-byte reply is refused just like a missing one. The
// second reply is 20 header bytes plus 236 filler, exactly 256. It loads, replaces the catalogue
// and calls rebuildCatalogue once.
TEST(LineListBound, ARefreshOverTheBoundIsAFailedLoad) {
    SharedState state;
    state.serverhost = "m.test";
    state.linelist = LineList::parse("[SH]\nSH1=10.0.0.1\n");
    test::ScriptedTransport http;
    test::RecordingMessageBoxes boxes;
    ManualScheduler scheduler;
    LineListRefresh refresh(state, http, boxes, scheduler, 256);
    int rebuilt = 0;
    refresh.rebuildCatalogue = [&] { ++rebuilt; };

    http.reply(refresh.refreshUrl(), QString::fromLatin1(listOfSize(257)));
    refresh.N14Click();
    // As when the server does not answer: the box, the old catalogue kept.
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("无法更新服务器列表，请稍后再试"));
    EXPECT_EQ(state.linelist.keys("SH"), QStringList{"SH1"});
    EXPECT_EQ(rebuilt, 0);

    http.reply(refresh.refreshUrl(), "[HZ]\r\nHZ1=10.0.0.2\r\n" + QString(236, ';'));
    refresh.N14Click();
    // The box count stays at one, so a successful load shows no box.
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(state.linelist.keys("HZ"), QStringList{"HZ1"});
    EXPECT_EQ(rebuilt, 1);
}

TEST(LineListBound, ADocumentOfMoreLinesThanACatalogueOfItsSizeIsAFailedLoad) {
    // One line per 32 bytes of the bound: 8 lines for 256 bytes. Blank and
    // comment lines count, since each costs as much to walk past.
    const struct {
        const char* name;
        QString document;
        bool loaded;
    } cases[] = {
        {"EightLines", "[A]\na=1\n\n\n\n\n\n", true},
        {"NineLines", "[A]\na=1\n\n\n\n\n\n\n", false},
        {"EightCrLfLines", "[A]\r\na=1\r\n\r\n\r\n\r\n\r\n\r\n", true},
        {"NineCrLines", "[A]\ra=1\r\r\r\r\r\r\r", false},
    };
    // '\n', '\r\n' and a lone '\r' each count as one break, and lines are the pieces between
    // breaks. Seven breaks make eight lines and load; eight breaks make nine lines and fail.
    for (const auto& c : cases) {
        test::ScriptedTransport http;
        http.reply("http://m.test/list", c.document);
        // A successful load returns the document unchanged, so comparing the result with the input
        // tells a load from a failure.
        EXPECT_EQ(getlinelist(http, "http://m.test/list", 256) == c.document, c.loaded) << c.name;
    }
}
