// Hostile management servers: for each way a server can misbehave, how long
// the client's request takes to end and how much memory it costs. Every
// request runs in a forked child, so its peak resident size (ru_maxrss) is
// its own; the server runs on a thread of this process.
//
//   bench_hostile_bench [--runs N]
//
// Columns: the case, the request (get: the transport's own 16 MiB bound;
// list: the line list's 1 MiB bound, read and parsed as at sign-in; post: a
// form post), how it ended, the time to that end (median of the runs), the
// deadline it must keep (connect plus read time-out), the child's peak RSS
// and that peak above an idle child's.

#include "core/sharedstate.h"
#include "service/agreedvalues.h"
#include "service/curltransport.h"
#include "service/linelistprocedure.h"
#include "service/replytext.h"
// The tests' hostile server, compiled in: the bench folder links no test
// library.
#include "support/hostilehttpserver.cpp"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qv;
using qv::test::HostileHttpServer;
using B = HostileHttpServer::Behaviour;

namespace {

constexpr int connectTimeoutMs = 500;
constexpr int readTimeoutMs = 1500;

enum class Request { Idle, Get, List, Post, ParseList };

const char* requestName(Request r) {
    switch (r) {
    case Request::Idle:
        return "idle";
    case Request::Get:
        return "get";
    case Request::List:
        return "list";
    case Request::Post:
        return "post";
    case Request::ParseList:
        return "parse";
    }
    return "?";
}

const char* failureName(HttpReply::Failure f) {
    using F = HttpReply::Failure;
    switch (f) {
    case F::None:
        return "read";
    case F::Unreachable:
        return "unreachable";
    case F::Stalled:
        return "stalled";
    case F::Overdue:
        return "overdue";
    case F::TooLarge:
        return "too large";
    case F::Redirect:
        return "redirect refused";
    case F::Status:
        return "status";
    case F::Malformed:
        return "malformed";
    case F::Other:
        return "other";
    }
    return "?";
}

struct Outcome {
    char ended[32] = {};
    double ms = 0;
    long maxRssKb = 0;
};

// A line list document of size bytes made of entries of lineBytes bytes
// each: short lines are the worst case for the parser's per-line cost.
QByteArray shortLineList(qint64 size, int lineBytes) {
    QByteArray doc = "[A]\n";
    const QByteArray line = QByteArray(lineBytes - 3, 'a') + "=1\n";
    doc.reserve(size);
    while (doc.size() + line.size() <= size)
        doc += line;
    return doc;
}

// A realistic catalogue of size bytes: areas of 50 lines, each line about
// 60 bytes as the server writes them.
QByteArray realisticLineList(qint64 size) {
    QByteArray doc;
    doc.reserve(size);
    int line = 0;
    while (doc.size() < size - 100) {
        if (line % 50 == 0)
            doc += "[Area" + QByteArray::number(line / 50) + "]\r\n";
        doc += "L" + QByteArray::number(line) + "=VUVRTFhUV3BCZVZNYWtGMVRWUkZQUT09,98%," +
               QByteArray::number(line % 9) + ",1|1,\r\n";
        ++line;
    }
    return doc;
}

// Hands out one document as the server's reply, decoded as the transport
// decodes it, so that the line list's own bounds and parser are measured.
class DocumentTransport : public HttpTransport {
public:
    explicit DocumentTransport(QByteArray body) : body_(std::move(body)) {}
    HttpReply get(const QString&, int) override {
        HttpReply reply;
        reply.ok = true;
        reply.text = replytext(body_, QStringLiteral("GBK"));
        body_.clear();
        return reply;
    }
    HttpReply postform(const QString&, const FormRequest&, int) override { return {}; }

private:
    QByteArray body_;
};

struct ListCase {
    const char* name = "";
    qint64 bytes = 0;
    int lineBytes = 0;    // 0: a realistic catalogue
    bool bounded = false; // through the line list's bounds, or the parser alone
};

double msSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
        .count();
}

// Runs in the child: one request, its outcome written to fd.
void runChild(Request request, const QString& url, const ListCase& list, int fd) {
    Outcome out;
    if (request == Request::ParseList) {
        QByteArray body = list.lineBytes > 0 ? shortLineList(list.bytes, list.lineBytes)
                                             : realisticLineList(list.bytes);
        const auto started = std::chrono::steady_clock::now();
        SharedState state;
        if (list.bounded) {
            DocumentTransport http(std::move(body));
            loadlinelist(state, getlinelist(http, url, AgreedValues{}.maxLineListBytes));
        } else {
            const QString text = replytext(body, QStringLiteral("GBK"));
            body.clear();
            loadlinelist(state, text);
        }
        out.ms = msSince(started);
        std::snprintf(out.ended, sizeof out.ended, "%s",
                      state.linelist.isEmpty() ? "empty catalogue" : "loaded");
    } else if (request != Request::Idle) {
        CurlTransport::Options options;
        options.connectTimeoutMs = connectTimeoutMs;
        CurlTransport transport(options);
        const auto started = std::chrono::steady_clock::now();
        HttpReply reply;
        if (request == Request::Get) {
            reply = transport.get(url, readTimeoutMs);
        } else if (request == Request::Post) {
            reply = transport.postform(url, {{"UserID", "u"}, {"Upassword", "p"}}, readTimeoutMs);
        } else {
            reply = transport.getAtMost(url, AgreedValues{}.maxLineListBytes, readTimeoutMs);
            SharedState state;
            loadlinelist(state, reply.ok ? reply.text : QString());
        }
        out.ms = msSince(started);
        std::snprintf(out.ended, sizeof out.ended, "%s", failureName(reply.failure));
    } else {
        std::snprintf(out.ended, sizeof out.ended, "-");
    }
    (void)::write(fd, &out, sizeof out);
}

Outcome measure(Request request, const QString& url, const ListCase& list = {}) {
    int fds[2];
    if (::pipe(fds) != 0)
        std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        runChild(request, url, list, fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    Outcome out;
    if (::read(fds[0], &out, sizeof out) != ssize_t(sizeof out))
        std::snprintf(out.ended, sizeof out.ended, "child died");
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    out.maxRssKb = usage.ru_maxrss;
    return out;
}

// The median time of the runs and the highest peak among them.
Outcome summary(std::vector<Outcome> samples) {
    std::sort(samples.begin(), samples.end(),
              [](const Outcome& a, const Outcome& b) { return a.ms < b.ms; });
    Outcome median = samples[samples.size() / 2];
    for (const Outcome& s : samples)
        median.maxRssKb = std::max(median.maxRssKb, s.maxRssKb);
    return median;
}

struct Row {
    std::string name;
    Request request;
    Outcome outcome;
    int deadlineMs;
};

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));

    const struct {
        const char* name;
        B behaviour;
    } cases[] = {
        {"endless body", B::EndlessBody},
        {"4 GiB declared body", B::HugeDeclaredBody},
        {"drip, 1 byte/s", B::Drip},
        {"NUL bytes", B::NulBytes},
        {"invalid GBK", B::InvalidGbk},
        {"redirect loop", B::RedirectLoop},
        {"redirect to file://", B::RedirectToFile},
        {"redirect to ftp://", B::RedirectToFtp},
        {"redirect to gopher://", B::RedirectToGopher},
        {"1 MiB header", B::HugeHeader},
        {"Content-Length longer", B::LongerContentLength},
        {"Content-Length shorter", B::ShorterContentLength},
    };

    const Outcome idle = measure(Request::Idle, {});
    std::vector<Row> rows;
    for (const auto& c : cases) {
        HostileHttpServer server(c.behaviour);
        for (const Request r : {Request::Get, Request::List, Request::Post}) {
            std::vector<Outcome> samples;
            for (int i = 0; i < runs; ++i)
                samples.push_back(measure(r, server.url()));
            rows.push_back({c.name, r, summary(samples), connectTimeoutMs + readTimeoutMs});
        }
    }
    // The line list's share after the transfer: documents at and over the
    // bounds, realistic and of short lines, through the line list's bounds;
    // and the parser alone on what a server could send without them.
    const ListCase lists[] = {
        {"list empty", 0, 0, true},
        {"list 1 MiB, realistic", qint64(1) << 20, 0, true},
        {"list 1 MiB, 33-byte lines", qint64(1) << 20, 33, true},
        {"list 1 MiB, 31-byte lines", qint64(1) << 20, 31, true},
        {"list 1 MiB, 4-byte lines", qint64(1) << 20, 4, true},
        {"parser alone: 1 MiB, 4 B", qint64(1) << 20, 4, false},
        {"parser alone: 16 MiB, 4 B", qint64(16) << 20, 4, false},
    };
    for (const ListCase& l : lists) {
        std::vector<Outcome> samples;
        for (int i = 0; i < runs; ++i)
            samples.push_back(measure(Request::ParseList, QStringLiteral("http://m.test/"), l));
        rows.push_back({l.name, Request::ParseList, summary(samples), 0});
    }

    std::printf(
        "runs per request: %d (median time, highest peak); idle child peak RSS %.1f MiB\n\n", runs,
        idle.maxRssKb / 1024.0);
    std::printf("%-26s %-6s %-17s %10s %9s %9s %11s\n", "case", "req", "ended", "time ms",
                "limit ms", "RSS MiB", "+idle MiB");
    for (const Row& r : rows) {
        char limit[16] = "-";
        if (r.deadlineMs > 0)
            std::snprintf(limit, sizeof limit, "%d", r.deadlineMs);
        std::printf("%-26s %-6s %-17s %10.1f %9s %9.1f %11.1f\n", r.name.c_str(),
                    requestName(r.request), r.outcome.ended, r.outcome.ms, limit,
                    r.outcome.maxRssKb / 1024.0, (r.outcome.maxRssKb - idle.maxRssKb) / 1024.0);
    }
    return 0;
}
