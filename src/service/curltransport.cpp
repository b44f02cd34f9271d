/*
 * Sends HTTP requests through libcurl under time and size limits and reports each one as an
 * HttpReply. get and getAtMost go through getWithin, while postform sends a url-encoded form. Both
 * start from newEasy, which sets the shared limits and hooks the callbacks to a Transfer living on
 * the caller's stack for that request. perform then drives the easy handle on a multi handle of
 * its own, ending it on an idle read time-out or an overall deadline, and maps the outcome to a
 * failure kind or to decoded text.
 */
#include "service/curltransport.h"

#include "core/config.h"
#include "service/formencoding.h"
#include "service/replytext.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

// A GET follows this many redirects; after that curl ends with too many redirects, which failureOf
// reports as a redirect failure.
constexpr long maxRedirects = 15;

void initialiseCurl() {
    static std::once_flag once;
    // curl_global_init is not thread-safe and must come before any handle, so every constructor
    // calls this, but only the first call does the work.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// The state of one transfer, shared with curl's callbacks.
struct Transfer {
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    // The read time-out counts only once the connection stands; before that
    // the connect time-out rules.
    bool connected = false;
    // Moved by every header, body chunk, new connection and change in the byte counts; perform
    // measures the read time-out from it.
    Clock::time_point lastActivity;
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    // curl writes its detailed message here; when it stays empty, perform falls back to
    // curl_easy_strerror.
    char error[CURL_ERROR_SIZE] = {};

    void touch() { lastActivity = Clock::now(); }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Checked before appending, so body never exceeds maxBytes. With maxBytes 100 and 80 held, a
    // 30-byte chunk is refused and the transfer aborts with a write error.
    if (t->body.size() + qint64(n) > t->maxBytes) {
        t->tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    t->body.append(data, qsizetype(n));
    t->touch();
    return n;
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->touch();
    // Returning less than size * count would abort the transfer.
    return size * count;
}

int onConnected(void* user, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    // curl calls this once the connection stands, before the request is sent, so the read timer
    // starts there, and again for a redirect's new connection.
    t->connected = true;
    t->touch();
    return CURL_PREREQFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    // The progress callback runs even while nothing moves, so only changed counts mark activity.
    if (dlnow != t->downloaded || ulnow != t->uploaded) {
        t->downloaded = dlnow;
        t->uploaded = ulnow;
        t->touch();
    }
    // A non-zero return would abort the transfer.
    return 0;
}

Easy newEasy(const QString& url, Transfer& t, const CurlTransport::Options& options,
             qint64 maxBytes) {
    Easy easy(curl_easy_init());
    if (!easy)
        return easy;
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.toUtf8().constData());
    // Keeps curl from using signals for its time-outs.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // The server speaks plain HTTP and the client never goes through a
    // proxy, whatever the environment says.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    // Clamped to at least 1 ms, because curl reads 0 as its own default connect time-out.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(options.connectTimeoutMs, 1)));
    // curl refuses a reply whose announced length is above this, and onBody covers replies of no
    // stated length. With maxBytes 0 curl applies no limit, leaving onBody to refuse the first
    // byte.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    // Read by onBody for every chunk.
    t.maxBytes = maxBytes;
    return easy;
}

HttpReply failed(HttpReply::Failure failure, QString why, int status = 0) {
    HttpReply reply;
    reply.failure = failure;
    reply.error = std::move(why);
    reply.status = status;
    return reply;
}

HttpReply::Failure failureOf(CURLcode result) {
    using F = HttpReply::Failure;
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return F::Unreachable;
    // A redirect to a scheme other than http is refused by the protocol limits and ends as
    // unsupported protocol, so it counts as a redirect.
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return F::Redirect;
    case CURLE_FILESIZE_EXCEEDED:
        return F::TooLarge;
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_RECV_ERROR:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
        return F::Malformed;
    default:
        return F::Other;
    }
}

// How a POST's redirect counts: a form post is answered by its own
// endpoint, so a redirect (a captive portal's page) is no answer.
enum class Redirects { Followed, Refused };

// Runs the transfer on a multi handle of its own so that the wait for data
// can end after readTimeoutMs without a byte, to the millisecond, whatever
// the transfer is doing; and the whole request ends within the connect
// time-out plus readTimeoutMs however slowly a server drips its answer.
HttpReply perform(CURL* easy, Transfer& t, int readTimeoutMs, int connectTimeoutMs,
                  Redirects redirects, const QString& codepage) {
    const auto started = Clock::now();
    // A read time-out of 0 turns off both the idle check and the deadline. For example, a 2000 ms
    // read time-out and a 5000 ms connect time-out give a 7000 ms limit for the whole request.
    const long deadlineMs = readTimeoutMs > 0 ? long(readTimeoutMs) + connectTimeoutMs : 0;
    CURLM* multi = curl_multi_init();
    if (!multi)
        return failed(HttpReply::Failure::Other, QStringLiteral("cannot create a transfer"));
    curl_multi_add_handle(multi, easy);
    // The idle clock starts here, though it only counts once connected is set.
    t.touch();
    bool timedOut = false;
    bool overdue = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    QString multiError;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            multiError = QString::fromUtf8(curl_multi_strerror(mc));
            break;
        }
        // running 0 means curl has finished the transfer, in success or failure; the outcome is
        // read from its messages below.
        if (running == 0)
            break;
        long waitMs = 1000;
        if (deadlineMs > 0) {
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
                    .count();
            if (spent >= deadlineMs) {
                overdue = true;
                break;
            }
            // For example, with 6500 of 7000 ms spent the wait is 500 ms; it never falls below 1
            // ms nor exceeds 1000 ms.
            waitMs = std::clamp<long>(long(deadlineMs - spent), 1, waitMs);
        }
        if (t.connected && readTimeoutMs > 0) {
            const auto idle =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.lastActivity)
                    .count();
            if (idle >= readTimeoutMs) {
                timedOut = true;
                break;
            }
            // With a 2000 ms read time-out and 1700 ms idle, the wait shrinks to 300 ms, so a
            // stall is caught when it falls due.
            waitMs = std::clamp<long>(long(readTimeoutMs - idle), 1, waitMs);
        }
        // curl shortens the wait itself when one of its own timers (the
        // connect time-out) falls due earlier.
        curl_multi_poll(multi, nullptr, 0, int(waitMs), nullptr);
    }
    int left = 0;
    // Drains every queued message so this easy handle's result is found whatever else is there.
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
            done = true;
            result = msg->data.result;
        }
    }
    // The easy handle is detached before the multi handle is freed; it stays with the caller,
    // whose Easy frees it.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);

    // A time-out decided by this loop wins over anything curl reported.
    if (timedOut)
        return failed(HttpReply::Failure::Stalled,
                      QStringLiteral("no data for %1 ms").arg(readTimeoutMs));
    if (overdue)
        return failed(HttpReply::Failure::Overdue,
                      QStringLiteral("no whole reply within %1 ms").arg(deadlineMs));
    if (!multiError.isEmpty())
        return failed(HttpReply::Failure::Other, multiError);
    // tooLarge is checked first because onBody's refusal surfaces as a write error, not as a size
    // error.
    if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return failed(HttpReply::Failure::TooLarge,
                      QStringLiteral("reply larger than %1 bytes").arg(t.maxBytes));
    if (!done)
        return failed(HttpReply::Failure::Other, QStringLiteral("transfer did not finish"));
    if (result != CURLE_OK) {
        const QString detail = QString::fromUtf8(t.error);
        return failed(failureOf(result),
                      detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(result)) : detail);
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // An HTTP error status fails the request even though the transfer itself succeeded.
    if (status >= 400)
        return failed(HttpReply::Failure::Status, QStringLiteral("HTTP status %1").arg(status),
                      int(status));
    // Only a post refuses redirects; a GET gets here after following them, or with a 3xx that curl
    // did not follow.
    if (redirects == Redirects::Refused && status >= 300)
        return failed(HttpReply::Failure::Redirect,
                      QStringLiteral("redirected (HTTP status %1)").arg(status), int(status));
    HttpReply reply;
    reply.ok = true;
    reply.status = int(status);
    // The body bytes are decoded by replytext with the configured codepage.
    reply.text = replytext(t.body, codepage);
    return reply;
}

} // namespace

CurlTransport::CurlTransport(Options options) : options_(std::move(options)) {
    initialiseCurl();
}

CurlTransport::CurlTransport(const Config& config)
    : CurlTransport([&config] {
          Options options;
          // Only the codepage comes from the settings; the limits and time-outs keep the Options
          // defaults.
          options.codepage = config.text(QStringLiteral("server/codepage"), options.codepage);
          return options;
      }()) {}

HttpReply CurlTransport::get(const QString& url, int readTimeoutMs) {
    return getWithin(url, readTimeoutMs, options_.maxReplyBytes);
}

HttpReply CurlTransport::getAtMost(const QString& url, qint64 maxBytes, int readTimeoutMs) {
    // A negative limit becomes 0, and one above the transport's own maximum is cut down to it, so
    // a caller can only lower the cap.
    return getWithin(url, readTimeoutMs, std::clamp<qint64>(maxBytes, 0, options_.maxReplyBytes));
}

HttpReply CurlTransport::getWithin(const QString& url, int readTimeoutMs, qint64 maxBytes) {
    Transfer t;
    Easy easy = newEasy(url, t, options_, maxBytes);
    if (!easy)
        return failed(HttpReply::Failure::Other, QStringLiteral("cannot create a transfer"));
    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "iisuser_class");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, maxRedirects);
    return perform(e, t, readTimeoutMs, options_.connectTimeoutMs, Redirects::Followed,
                   options_.codepage);
}

HttpReply CurlTransport::postform(const QString& url, const FormRequest& form, int readTimeoutMs) {
    Transfer t;
    Easy easy = newEasy(url, t, options_, options_.maxReplyBytes);
    if (!easy)
        return failed(HttpReply::Failure::Other, QStringLiteral("cannot create a transfer"));
    CURL* e = easy.get();
    const QByteArray body = formbody(form);
    curl_slist* list = nullptr;
    for (const char* h :
         {"Accept: text/html, */*", "Content-Type: application/x-www-form-urlencoded",
          // The request is HTTP/1.0, and the server never
          // asked to confirm a body before it arrives.
          "Expect:"}) {
        curl_slist* longer = curl_slist_append(list, h);
        // curl_slist_append returns null without freeing the list, so the part built so far is
        // freed here.
        if (!longer) {
            curl_slist_free_all(list);
            return failed(HttpReply::Failure::Other, QStringLiteral("cannot create a transfer"));
        }
        list = longer;
    }
    // Owns the list until return, since curl reads it during perform.
    const HeaderList headers(list);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    // curl reads the body from this pointer without copying it, so body must outlive perform,
    // which it does as a local.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    // Refused: any 3xx answer to a post is a failure, not a reply.
    return perform(e, t, readTimeoutMs, options_.connectTimeoutMs, Redirects::Refused,
                   options_.codepage);
}

} // namespace qv
