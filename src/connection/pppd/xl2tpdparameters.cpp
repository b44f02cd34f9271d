/*
 * Keeps the remote-access parameters in the strings4 store under its LocalMachine root, and checks
 * that xl2tpd can start. open only tests write access to the machine file and caches the answer,
 * which gates setProhibitIpSec until close clears it. restartrasservices writes the current value
 * back when the store is open. It then starts a throwaway xl2tpd with the global section only and
 * records whether its control pipe appeared.
 */
#include "connection/pppd/xl2tpdparameters.h"

#include "connection/pppd/xl2tpdinstance.h"
#include "core/scheduler.h"
#include "core/strings4.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>
#include <unistd.h>

namespace qv {

namespace {

// xl2tpd makes its control pipe within milliseconds; this is the patience
// for a loaded machine.
constexpr int kStartCheckMs = 3000;
// Up to 3000 / 50 = 60 polls, bounded by the real-time deadline.
constexpr int kPollMs = 50;

// For a file that does not exist yet, write access to its directory decides. For example, an
// absent "/etc/q/m.ini" checks "/etc/q".
bool writable(const QString& file) {
    const QFileInfo info(file);
    const QString target = info.exists() ? file : info.absolutePath();
    return ::access(QFile::encodeName(target).constData(), W_OK) == 0;
}

} // namespace

Xl2tpdParameters::Xl2tpdParameters(PppdSettings settings, SettingsFiles files, Scheduler* scheduler)
    : settings_(std::move(settings)), files_(std::move(files)), scheduler_(scheduler) {}

bool Xl2tpdParameters::open() {
    open_ = writable(files_.machine);
    return open_;
}

// nullopt when the key or the value is missing; otherwise whatever readint gives.
std::optional<int> Xl2tpdParameters::prohibitIpSec() {
    strings4 store(files_);
    store.setroot(RegistryRoot::LocalMachine);
    if (!store.openkey(QString::fromLatin1(kKey), false))
        return std::nullopt;
    const QString name = QString::fromLatin1(kValue);
    if (!store.valueexists(name))
        return std::nullopt;
    store.selectvalue(name);
    return store.readint();
}

// The key is created if absent, and the number is stored as text, so 1 becomes "1".
bool Xl2tpdParameters::setProhibitIpSec(int value) {
    if (!open_)
        return false;
    strings4 store(files_);
    store.setroot(RegistryRoot::LocalMachine);
    if (!store.openkey(QString::fromLatin1(kKey), true))
        return false;
    store.selectvalue(QString::fromLatin1(kValue));
    return store.writestring(QString::number(value));
}

void Xl2tpdParameters::close() {
    open_ = false;
}

void Xl2tpdParameters::waitBriefly(int ms) {
    if (scheduler_)
        scheduler_->waitms(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// lastCheckPassed_ is cleared first, so every early return leaves it false. A failed write-back of
// the value is ignored.
void Xl2tpdParameters::restartrasservices() {
    lastCheckPassed_ = false;
    if (const std::optional<int> value = prohibitIpSec(); value && open_)
        (void)setProhibitIpSec(*value);

    Xl2tpdInstance check;
    const QString dir = settings_.runDir + QStringLiteral("/xl2tpd-check");
    if (!check.start(settings_.xl2tpd, dir, {}, {}, dir + QStringLiteral("/xl2tpd.log"))) {
        check.stop(0);
        return;
    }
    // Bounded in real time too: a virtual clock's waits return at once.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartCheckMs);
    // The loop ends on a ready pipe, on the process ending, on the deadline or when the scheduler
    // is terminating; ready is then asked once more to get the result.
    while (!check.ready() && check.process().running() &&
           std::chrono::steady_clock::now() < deadline) {
        waitBriefly(kPollMs);
        if (scheduler_ && scheduler_->terminating())
            break;
    }
    lastCheckPassed_ = check.ready();
    check.stop(1000);
}

} // namespace qv
