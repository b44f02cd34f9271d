#pragma once

#include "catalogue/clipboard.h"
#include "catalogue/focus.h"
#include "catalogue/icmpprober.h"
#include "core/manualscheduler.h"

#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace qv::test {

// The server's scrambling of a line's address, the reverse of decodeline
// with the default widths.
QString encodeline(const QString& address);

class RecordingClipboard : public Clipboard {
public:
    void settext(const QString& text) override { texts << text; }
    QStringList texts;
};

class RecordingFocus : public Focus {
public:
    void setfocus(const QString& control) override { controls << control; }
    QStringList controls;
};

// Virtual time for the window thread, plus a way to wait (without sleeping)
// until work posted from other threads makes a condition true.
class WaitingScheduler : public ManualScheduler {
public:
    void post(std::function<void()> task) override;
    // Runs posted work as it arrives until done() holds; false after the
    // bound of real time.
    bool rununtil(const std::function<bool()>& done,
                  std::chrono::milliseconds bound = std::chrono::seconds(20));

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    quint64 posts_ = 0;
};

// An echo double: per-host outcomes, optionally held at a gate until the
// test opens it; it counts echoes in flight and records when each began.
class ScriptedProber : public IcmpProber {
public:
    EchoResult echo(const QString& host, const EchoRequest& request) override;

    void script(const QString& host, EchoResult result);
    // Results for the next echoes to host, before its script applies.
    void sequence(const QString& host, std::vector<EchoResult> results);
    void setfallback(EchoResult result);
    void hold();
    void release();
    // Waits until at least n echoes have begun.
    bool waitstarted(int n, std::chrono::milliseconds bound = std::chrono::seconds(20));
    bool waitinflight(int n, std::chrono::milliseconds bound = std::chrono::seconds(20));

    int started() const;
    int maxinflight() const;
    QStringList hosts() const;
    std::vector<EchoRequest> requests() const;

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<QString, EchoResult> scripted_;
    std::map<QString, std::vector<EchoResult>> sequences_;
    EchoResult fallback_ = EchoResult::reply(10);
    bool held_ = false;
    int started_ = 0;
    int inflight_ = 0;
    int maxinflight_ = 0;
    QStringList hosts_;
    std::vector<EchoRequest> requests_;
};

bool isroot();

} // namespace qv::test
