/*
 * Test helpers: encodeline scrambles an address the way list fixtures need, WaitingScheduler lets
 * the test thread run posted work until a condition holds, and ScriptedProber answers echoes from
 * per-host results behind an optional gate. Counters shared with other threads sit under a mutex,
 * and every change wakes the matching condition variable.
 */
#include "cataloguesupport.h"

#include "host/fielddecoding.h"

#include <unistd.h>

namespace qv::test {

QString encodeline(const QString& address) {
    const DecodingKeys keys;
    QString text = address;
    // Widths run from last to first; each round base64-encodes, then moves the w characters at
    // offset k to the front. For length 12 and w 4, k is 4: characters 4–7, then 0–3, then 8–11.
    // At length w or less, k is 0 and only the encoding changes the text.
    for (auto it = keys.lineWidths.crbegin(); it != keys.lineWidths.crend(); ++it) {
        const int w = *it;
        text = QString::fromLatin1(text.toLatin1().toBase64());
        const int l = int(text.size());
        const int k = std::min(w, std::max(0, l - w));
        text = text.mid(k, w) + text.left(k) + text.mid(k + w);
    }
    return text;
}

void WaitingScheduler::post(std::function<void()> task) {
    ManualScheduler::post(std::move(task));
    {
        std::lock_guard lock(lock_);
        ++posts_;
    }
    arrived_.notify_all();
}

bool WaitingScheduler::rununtil(const std::function<bool()>& done,
                                std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // The count is read before running work, so a post arriving during runPosted or done()
        // makes the wait return at once for another pass.
        quint64 seen;
        {
            std::lock_guard lock(lock_);
            seen = posts_;
        }
        runPosted();
        if (done())
            return true;
        std::unique_lock lock(lock_);
        // False at the deadline when no new post came.
        if (!arrived_.wait_until(lock, deadline, [&] { return posts_ != seen; }))
            return false;
    }
}

EchoResult ScriptedProber::echo(const QString& host, const EchoRequest& request) {
    std::unique_lock lock(lock_);
    ++started_;
    ++inflight_;
    maxinflight_ = std::max(maxinflight_, inflight_);
    hosts_ << host;
    requests_.push_back(request);
    changed_.notify_all();
    // Blocks while held, with the lock released, so a test can count echoes in flight.
    changed_.wait(lock, [this] { return !held_; });
    --inflight_;
    changed_.notify_all();
    // A queued sequence result comes first, then the host's script, then the fallback.
    auto queued = sequences_.find(host);
    if (queued != sequences_.end() && !queued->second.empty()) {
        const EchoResult next = queued->second.front();
        queued->second.erase(queued->second.begin());
        return next;
    }
    auto it = scripted_.find(host);
    return it == scripted_.end() ? fallback_ : it->second;
}

void ScriptedProber::sequence(const QString& host, std::vector<EchoResult> results) {
    std::lock_guard lock(lock_);
    sequences_[host] = std::move(results);
}

void ScriptedProber::script(const QString& host, EchoResult result) {
    std::lock_guard lock(lock_);
    scripted_[host] = result;
}

void ScriptedProber::setfallback(EchoResult result) {
    std::lock_guard lock(lock_);
    fallback_ = result;
}

void ScriptedProber::hold() {
    std::lock_guard lock(lock_);
    held_ = true;
}

void ScriptedProber::release() {
    {
        std::lock_guard lock(lock_);
        held_ = false;
    }
    changed_.notify_all();
}

bool ScriptedProber::waitstarted(int n, std::chrono::milliseconds bound) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, bound, [&] { return started_ >= n; });
}

bool ScriptedProber::waitinflight(int n, std::chrono::milliseconds bound) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, bound, [&] { return inflight_ >= n; });
}

int ScriptedProber::started() const {
    std::lock_guard lock(lock_);
    return started_;
}

int ScriptedProber::maxinflight() const {
    std::lock_guard lock(lock_);
    return maxinflight_;
}

QStringList ScriptedProber::hosts() const {
    std::lock_guard lock(lock_);
    return hosts_;
}

std::vector<EchoRequest> ScriptedProber::requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

bool isroot() {
    // Root is judged by the effective user id.
    return geteuid() == 0;
}

} // namespace qv::test
