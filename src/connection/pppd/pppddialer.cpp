/*
 * Runs VPN links by driving pppd. For PPTP the dialer starts pppd itself with the entry's options
 * file; for L2TP it starts a private xl2tpd, which starts pppd. Each dial creates a Link in
 * links_, but nothing watches links in the background: state changes only when a public call runs
 * refresh. refresh reads the pid file, interface and log, and once the process has ended it turns
 * the outcome into an error number through endError. The latest dial is the watched link whose
 * state_ and text_ stateCode and statusText report. A hang-up that outlasts its wait leaves pppd
 * straggling; killStragglers, called at the start of most public calls, ends it after
 * hangUpGraceMs.
 */
#include "connection/pppd/pppddialer.h"

#include "connection/pppd/exitstatus.h"
#include "connection/pppd/linkinterface.h"
#include "connection/pppd/optionsfile.h"
#include "connection/pppd/pppdprocess.h"
#include "connection/pppd/privatefile.h"
#include "connection/pppd/serverhostroute.h"
#include "connection/pppd/xl2tpdinstance.h"
#include "core/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <thread>

namespace qv {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long xl2tpd may take to open its control pipe.
constexpr auto kLacStartLimit = std::chrono::seconds(5);

// Shared texts; show puts one of them, or "Error N" for an ended link, into text_.
const QString kDiallingText = QStringLiteral("Dialling...");
const QString kConnectedText = QStringLiteral("Connected/Online");
const QString kDisconnectedText = QStringLiteral("Disconnected");
const QString kInvalidHandleText = QStringLiteral("Invalid handle");

// Example: WriteFailed maps to CannotOpenPhonebook, while InvalidServer, InvalidCredential and
// InvalidProgramPath all become InvalidParameter.
int optionsError(OptionsFile::Error error) {
    switch (error) {
    case OptionsFile::Error::None:
        return 0;
    case OptionsFile::Error::InvalidName:
        return Dialer::InvalidName;
    case OptionsFile::Error::WriteFailed:
        return PppdDialer::CannotOpenPhonebook;
    default:
        return PppdDialer::InvalidParameter;
    }
}

// Compares only the first two words, against the full path or the base name. So "/usr/sbin/pppd"
// matches a command line starting with "pppd" as well as one starting "/bin/sh /opt/bin/pppd".
bool programIs(const QStringList& words, const QString& program) {
    // A script shows its interpreter first and its own path second.
    const QString base = QFileInfo(program).fileName();
    for (int i = 0; i < qMin(2, int(words.size())); ++i)
        if (words[i] == program || QFileInfo(words[i]).fileName() == base)
            return true;
    return false;
}

// SIGTERM and the bounded wait; true once the process has ended.
bool terminateAndWait(pid_t pid, int waitMs) {
    // A process already gone returns true with no signal sent; otherwise alive is polled every 50
    // ms until the deadline.
    if (!LinkInterface::alive(pid))
        return true;
    ::kill(pid, SIGTERM);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(waitMs);
    while (LinkInterface::alive(pid) && SteadyClock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !LinkInterface::alive(pid);
}

// Stops a pppd a run that died left, if it is ours: a pppd on one of our
// options files. It is given its grace to end by itself, which puts back the
// routes it changed; only one that will not end is killed.
bool stopLeftoverPppd(const PppdSettings& settings, pid_t pid, const QString& entryName) {
    // A pid counts as ours only when its program is settings.pppd and its command line holds our
    // options file path, which dial's "file <path>" arguments put there. Any other process under
    // that pid is left alone and false is returned. The grace is at least 1000 ms even when
    // hangUpGraceMs is smaller.
    if (!OptionsFile::isValidEntryName(entryName))
        return false;
    const QStringList words = LinkInterface::commandLine(pid);
    if (!programIs(words, settings.pppd) ||
        !words.contains(OptionsFile::path(settings.peersDir, entryName)))
        return false;
    if (!terminateAndWait(pid, std::max(settings.hangUpGraceMs, 1000)))
        ::kill(pid, SIGKILL);
    return true;
}

} // namespace

// One dial. pppd is set only for PPTP links and lac only for L2TP links, where pppdPid is learned
// later from pppd's pid file. connected holds the last poll's view, wasConnected stays true once
// the interface was seen with an address, and ended with error freeze the outcome.
struct PppdDialer::Link {
    qint64 handle = 0;
    QString entryName;
    QString linkName;
    bool l2tp = false;
    std::unique_ptr<PppdProcess> pppd;
    std::unique_ptr<Xl2tpdInstance> lac;
    SteadyClock::time_point started;
    // Set once xl2tpd has accepted the dial command; until then refreshL2tp only waits for its
    // control pipe.
    bool commandSent = false;
    pid_t pppdPid = 0;
    bool connected = false;
    bool wasConnected = false;
    bool hungUpByUs = false;
    bool ended = false;
    int error = 0;
    QString interfaceName;
    QString logPath;
    // Counters at the last resetStatistics; zero until then, so totals start from the interface's
    // own counters.
    LinkInterface::Counters baseline;
    // Keeps the server outside the tunnel while the link lives.
    std::unique_ptr<ServerHostRoute> serverRoute;
    // A pppd still ending after our hang-up's wait: it is putting back the
    // routes it changed and is left to it, until killAt.
    bool straggling = false;
    SteadyClock::time_point killAt;
};

PppdDialer::PppdDialer(const Config& config) : PppdDialer(PppdSettings::fromConfig(config)) {}

PppdDialer::PppdDialer(PppdSettings settings) : settings_(std::move(settings)) {}

// Each link still live is hung up with a 1000 ms wait.
PppdDialer::~PppdDialer() {
    for (auto& link : links_)
        if (!link->ended)
            hangUp(link->handle, 1000);
}

// The entry is cached in entries_ only after both files were written, so a failed write keeps the
// previous cached copy.
int PppdDialer::writeEntry(const QString& name, const DialEntry& entry) {
    if (!OptionsFile::isValidEntryName(name))
        return InvalidName;
    if (!QDir().mkpath(settings_.peersDir))
        return CannotOpenPhonebook;
    const int error =
        optionsError(OptionsFile::write(settings_.peersDir, name, entry, settings_.pptp));
    if (error == 0)
        entries_[name] = entry;
    return error;
}

// Example: after setEntryDialParams stored a user and password, a later call with both empty keeps
// them. A call giving only a user name replaces both, leaving an empty password. Credentials are
// carried over only for entries this dialer object wrote itself.
int PppdDialer::setEntryProperties(const QString& name, const DialEntry& entry) {
    DialEntry merged = entry;
    // Credentials given earlier through setEntryDialParams stay.
    const auto known = entries_.find(name);
    if (known != entries_.end() && merged.userName.isEmpty() && merged.password.isEmpty()) {
        merged.userName = known->second.userName;
        merged.password = known->second.password;
    }
    return writeEntry(name, merged);
}

// Needs an entry both cached by this object and present on disk; an entry that exists only on disk
// returns CannotFindEntry.
int PppdDialer::setEntryDialParams(const QString& name, const QString& user,
                                   const QString& password) {
    if (!OptionsFile::isValidEntryName(name))
        return InvalidName;
    const auto known = entries_.find(name);
    if (known == entries_.end() || !OptionsFile::exists(settings_.peersDir, name))
        return CannotFindEntry;
    DialEntry entry = known->second;
    entry.userName = user;
    entry.password = password;
    return writeEntry(name, entry);
}

// 0 means the name is valid and not yet taken.
int PppdDialer::validateEntryName(const QString& name) {
    if (!OptionsFile::isValidEntryName(name))
        return InvalidName;
    return OptionsFile::exists(settings_.peersDir, name) ? EntryExists : 0;
}

// The cached copy is dropped even when no file was there to remove.
int PppdDialer::deleteEntry(const QString& name) {
    entries_.erase(name);
    return OptionsFile::remove(settings_.peersDir, name) ? 0 : CannotFindEntry;
}

std::optional<QString> PppdDialer::entryPhoneNumber(const QString& name) {
    return OptionsFile::readPhoneNumber(settings_.peersDir, name);
}

// Only records the name in loadedEntry_; nothing is read back from the file.
int PppdDialer::getEntryDialParams(const QString& name) {
    if (!OptionsFile::exists(settings_.peersDir, name))
        return CannotFindEntry;
    loadedEntry_ = name;
    return 0;
}

int PppdDialer::dial(const QString& name, qint64& handle) {
    // Every failure returns a nonzero error with handle left 0; on success the new link becomes
    // the watched dial.
    killStragglers();
    handle = 0;
    if (!OptionsFile::exists(settings_.peersDir, name))
        return CannotFindEntry;
    const std::optional<QString> server = OptionsFile::readPhoneNumber(settings_.peersDir, name);
    const std::optional<QByteArray> options =
        PrivateFile::read(OptionsFile::path(settings_.peersDir, name));
    if (!server || !options)
        return CannotFindEntry;
    // An entry can have only one live link. A link of the same name that refresh still finds
    // running returns AlreadyDialling.
    for (const auto& link : links_) {
        if (link->entryName != name)
            continue;
        refresh(*link);
        if (!link->ended)
            return AlreadyDialling;
        // An ended L2TP link's instance directory is the one this dial uses.
        if (link->lac) {
            link->lac->stop(1000);
            link->lac.reset();
        }
    }
    // The run directory holds the log, the process record and the server-route record, so failing
    // to make it fails the dial as DeviceNotAvailable.
    if (!PrivateFile::makeDirectory(settings_.runDir))
        return ExitStatus::DeviceNotAvailable;

    auto link = std::make_unique<Link>();
    link->entryName = name;
    link->linkName = OptionsFile::linkName(name);
    // Only PPTP entries carry the tunnel program as their pty.
    link->l2tp = !options->contains("\npty ");
    link->started = SteadyClock::now();
    link->serverRoute = std::make_unique<ServerHostRoute>(
        settings_.runDir + QStringLiteral("/server-route-") + link->linkName);
    (void)link->serverRoute->add(*server); // a name is left to the tunnel program
    // A pid file of an earlier link of this name would read as ours.
    QFile::remove(LinkInterface::pidFilePath(settings_.pidDir, link->linkName));

    const QString optionsPath = OptionsFile::path(settings_.peersDir, name);
    // One log per link, kept after the link for a look afterwards.
    const QString log = settings_.runDir + u'/' + link->linkName + QStringLiteral(".log");
    QFile::remove(log);
    link->logPath = log;
    if (link->l2tp) {
        // The options path goes into xl2tpd's configuration, so it must pass isSafePath.
        if (!OptionsFile::isSafePath(optionsPath))
            return ExitStatus::DeviceNotAvailable;
        link->lac = std::make_unique<Xl2tpdInstance>();
        if (!link->lac->start(settings_.xl2tpd, Xl2tpdInstance::directory(settings_.runDir, name),
                              *server, optionsPath, log)) {
            link->lac->stop(0);
            return ExitStatus::DeviceNotAvailable;
        }
    } else {
        link->pppd = std::make_unique<PppdProcess>();
        // pppd runs as "pppd file <options>"; stopLeftoverPppd later recognises the process by
        // that options path.
        if (!link->pppd->start(settings_.pppd, {QStringLiteral("file"), optionsPath}, log))
            return ExitStatus::DeviceNotAvailable;
        // Our own note of the process, at once: pppd writes its pid file only
        // later, and a run that dies before then must still find it.
        (void)PrivateFile::write(processRecordPath(settings_, link->linkName),
                                 QByteArray::number(link->pppd->pid()) + '\n');
    }
    // Every failure above returns before this point, so a failed dial leaves no Link in links_.
    link->handle = nextHandle_++;
    handle = link->handle;
    watched_ = handle;
    settled_ = false;
    state_ = Dialling;
    text_ = kDiallingText;
    links_.push_back(std::move(link));
    return 0;
}

// Handle 0 stands for no link and never matches.
PppdDialer::Link* PppdDialer::find(qint64 handle) {
    if (handle == 0)
        return nullptr;
    for (const auto& link : links_)
        if (link->handle == handle)
            return link.get();
    return nullptr;
}

void PppdDialer::finish(Link& link, int error) {
    // A pppd still ending needs its server outside the tunnel to say goodbye.
    if (!link.straggling)
        processGone(link);
    // Ended links are never polled again; refresh returns at once for them.
    link.ended = true;
    link.connected = false;
    link.error = error;
}

void PppdDialer::refresh(Link& link) {
    // An L2TP link whose xl2tpd was released, by hangUp or by a new dial of the same entry, is not
    // polled either.
    if (link.ended || (link.l2tp && !link.lac))
        return;
    if (link.l2tp)
        refreshL2tp(link);
    else
        refreshPptp(link);
}

void PppdDialer::refreshPptp(Link& link) {
    // The interface first: a pppd that just ended may have been up.
    link.connected = false;
    // A pid file from another pppd is ignored by requiring its pid to equal our process's. The
    // link counts as connected only once its interface has an IPv4 address.
    const std::optional<LinkInterface::PidFile> pidFile =
        LinkInterface::readPidFile(LinkInterface::pidFilePath(settings_.pidDir, link.linkName));
    if (pidFile && pidFile->pid == link.pppd->pid() && !pidFile->interfaceName.isEmpty()) {
        link.interfaceName = pidFile->interfaceName;
        if (LinkInterface::ipv4Address(link.interfaceName))
            link.connected = link.wasConnected = true;
    }
    if (link.pppd->running())
        return;
    // Example: pppd exiting with status 19 before the link came up gives 691.
    finish(link, endError(link, {link.pppd->signalled(), link.pppd->exitCode()}));
}

void PppdDialer::refreshL2tp(Link& link) {
    Xl2tpdInstance& lac = *link.lac;
    // Until the dial command is sent, xl2tpd has five seconds from the dial to open its control
    // pipe; its exit, or that limit, ends the link as DeviceNotAvailable.
    if (!link.commandSent) {
        if (lac.ready() && lac.send(Xl2tpdInstance::dialCommand())) {
            link.commandSent = true;
        } else if (!lac.process().running() || SteadyClock::now() - link.started > kLacStartLimit) {
            lac.process().signal(SIGTERM);
            finish(link, ExitStatus::DeviceNotAvailable);
        }
        return;
    }

    link.connected = false;
    const std::optional<LinkInterface::PidFile> pidFile =
        LinkInterface::readPidFile(LinkInterface::pidFilePath(settings_.pidDir, link.linkName));
    // Any live pid named in this link's pid file is taken as the L2TP pppd, since xl2tpd started
    // it and its pid is known only from that file.
    if (pidFile && LinkInterface::alive(pidFile->pid)) {
        link.pppdPid = pidFile->pid;
        if (!pidFile->interfaceName.isEmpty()) {
            link.interfaceName = pidFile->interfaceName;
            if (LinkInterface::ipv4Address(link.interfaceName))
                link.connected = link.wasConnected = true;
        }
    }

    const QByteArray log = lac.log();
    // The end is decided in this order. First, xl2tpd's log reporting how pppd ended. Second, pppd
    // gone without such a report, read as status 16, which gives CannotConnect before the link was
    // up and HangUpByRemote after. Third, the tunnel failing before pppd started, which gives
    // CannotConnect. Last, xl2tpd exiting. Every case but the last also sends xl2tpd SIGTERM.
    if (std::optional<ExitStatus::Outcome> end = Xl2tpdInstance::pppdEndInLog(log)) {
        lac.process().signal(SIGTERM);
        finish(link, endError(link, *end));
    } else if (link.pppdPid > 0 && !LinkInterface::alive(link.pppdPid)) {
        lac.process().signal(SIGTERM);
        finish(link, endError(link, {false, 16}));
    } else if (!Xl2tpdInstance::pppdStartedInLog(log) && Xl2tpdInstance::tunnelFailedInLog(log)) {
        // Once pppd runs, a closed call is only final when xl2tpd has
        // reported how pppd ended.
        lac.process().signal(SIGTERM);
        finish(link, CannotConnect);
    } else if (!lac.process().running()) {
        finish(link, link.wasConnected ? HangUpByRemote : ExitStatus::DeviceNotAvailable);
    }
}

// The log checks run only for a link that was never up and not hung up by us, and they override
// the status. A refused account gives AuthenticationFailure and an unanswered LCP gives NoAnswer.
// Otherwise a set hungUpByUs makes errorNumber return Disconnected.
int PppdDialer::endError(const Link& link, ExitStatus::Outcome outcome) const {
    outcome.hungUpByUs = link.hungUpByUs;
    outcome.wasConnected = link.wasConnected;
    if (!outcome.hungUpByUs && !outcome.wasConnected) {
        // pppd's own words in the link's log say more than a status that
        // may have been overtaken (the server closed the L2TP call and
        // xl2tpd sent SIGTERM first) or that is too coarse (10).
        const QByteArray log = PrivateFile::read(link.logPath).value_or(QByteArray());
        if (ExitStatus::authenticationFailedInLog(log))
            return AuthenticationFailure;
        if (ExitStatus::noAnswerInLog(log))
            return NoAnswer;
    }
    return ExitStatus::errorNumber(outcome);
}

// An ended link shows its error number as the state, with text such as "Error 691", or
// "Disconnected" when the error is Disconnected.
void PppdDialer::show(const Link& link) {
    if (link.ended) {
        state_ = link.error;
        text_ = link.error == Disconnected ? kDisconnectedText
                                           : QStringLiteral("Error %1").arg(link.error);
    } else if (link.connected) {
        state_ = Connected;
        text_ = kConnectedText;
    } else {
        state_ = Dialling;
        text_ = kDiallingText;
    }
}

// Once the watched link is connected or ended, settled_ stops further polls here. Only a new dial
// clears it, and currentStatus recomputes it for the watched handle.
void PppdDialer::pollWatchedDial() {
    if (settled_)
        return;
    Link* link = find(watched_);
    if (!link) {
        settled_ = true;
        state_ = InvalidHandle;
        text_ = kInvalidHandleText;
        return;
    }
    refresh(*link);
    show(*link);
    settled_ = link->ended || link->connected;
}

// Due stragglers are killed first, then the watched dial's state is reported.
int PppdDialer::stateCode() {
    killStragglers();
    pollWatchedDial();
    return state_;
}

QString PppdDialer::statusText() {
    pollWatchedDial();
    return text_;
}

// Polls any handle and writes its state into the shared state_ and text_. A later stateCode that
// finds the watched dial settled returns this handle's state.
void PppdDialer::currentStatus(qint64 handle) {
    killStragglers();
    Link* link = find(handle);
    if (!link) {
        state_ = InvalidHandle;
        text_ = kInvalidHandleText;
        return;
    }
    refresh(*link);
    show(*link);
    if (handle == watched_)
        settled_ = link->ended || link->connected;
}

// Returns the interface's current IPv4 address, or none for an unknown handle or a link not up at
// this poll.
std::optional<QString> PppdDialer::projection(qint64 handle) {
    Link* link = find(handle);
    if (!link)
        return std::nullopt;
    refresh(*link);
    if (!link->connected)
        return std::nullopt;
    return LinkInterface::ipv4Address(link->interfaceName);
}

// Links are checked in dial order, each refreshed, until the first one not ended.
std::optional<Dialer::ActiveConnection> PppdDialer::firstActiveConnection() {
    killStragglers();
    for (const auto& link : links_) {
        refresh(*link);
        if (!link->ended)
            return ActiveConnection{link->entryName, link->handle};
    }
    return std::nullopt;
}

// The link stays straggling until killStragglers sees its pppd gone or hangUpGraceMs has passed.
void PppdDialer::straggle(Link& link) {
    link.straggling = true;
    link.killAt = SteadyClock::now() + std::chrono::milliseconds(settings_.hangUpGraceMs);
}

void PppdDialer::killStragglers() {
    const auto now = SteadyClock::now();
    for (auto& link : links_) {
        if (!link->straggling)
            continue;
        // A PPTP link asks its own process object; an L2TP link probes the pid taken from pppd's
        // pid file.
        const bool alive = link->pppd ? link->pppd->running() : LinkInterface::alive(link->pppdPid);
        if (!alive) {
            link->straggling = false;
            processGone(*link);
            continue;
        }
        if (now < link->killAt)
            continue;
        link->straggling = false;
        if (link->pppd)
            link->pppd->kill();
        else if (link->pppdPid > 0)
            ::kill(link->pppdPid, SIGKILL);
        // The server route and process record are released only now, after the pppd that needed
        // them is gone.
        processGone(*link);
        // A killed pppd leaves its pid file behind.
        const QString pidPath = LinkInterface::pidFilePath(settings_.pidDir, link->linkName);
        if (const auto pidFile = LinkInterface::readPidFile(pidPath);
            pidFile && !LinkInterface::alive(pidFile->pid))
            QFile::remove(pidPath);
    }
}

// xl2tpd is stopped with the full waitMs. pppd then gets the longer of what remains of waitMs and
// waitMs capped at 1000 ms. Example: waitMs 3000 with xl2tpd taking 2600 leaves 400, so pppd gets
// 1000. A PPTP pppd gets waitMs through its process object. A pppd that outlasts its wait is left
// straggling.
void PppdDialer::hangUp(qint64 handle, int waitMs) {
    killStragglers();
    Link* link = find(handle);
    if (!link)
        return;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(qMax(waitMs, 0));
    const auto left = [&deadline] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        return int(qMax<qint64>(ms.count(), 0));
    };
    link->hungUpByUs = true;
    if (link->lac) {
        const QString optionsPath = OptionsFile::path(settings_.peersDir, link->entryName);
        if (!link->ended) {
            if (link->commandSent)
                (void)link->lac->send(Xl2tpdInstance::hangUpCommand());
            // The pppd pid is taken from the pid file only when that process's command line names
            // this entry's options file, so an unrelated process under that pid is not signalled.
            if (auto pidFile = LinkInterface::readPidFile(
                    LinkInterface::pidFilePath(settings_.pidDir, link->linkName));
                pidFile && LinkInterface::commandLine(pidFile->pid).contains(optionsPath))
                link->pppdPid = pidFile->pid;
        }
        // xl2tpd ends its calls' pppd when it goes; a pppd still there after
        // that is ended here.
        link->lac->stop(waitMs);
        link->lac.reset();
        // pppd gets at least its own share of the wait to end by itself.
        if (link->pppdPid > 0 && LinkInterface::commandLine(link->pppdPid).contains(optionsPath) &&
            !terminateAndWait(link->pppdPid, std::max(left(), std::min(waitMs, 1000))))
            straggle(*link);
    } else if (link->pppd) {
        if (!link->pppd->stop(waitMs))
            straggle(*link);
    }
    // Every link hung up here ends as Disconnected, even one that had already ended with an error.
    finish(*link, Disconnected);
    const QString pidPath = LinkInterface::pidFilePath(settings_.pidDir, link->linkName);
    const std::optional<LinkInterface::PidFile> pidFile = LinkInterface::readPidFile(pidPath);
    if (pidFile && !LinkInterface::alive(pidFile->pid))
        QFile::remove(pidPath);
    // The shared state shows Disconnected whichever handle was hung up.
    state_ = Disconnected;
    text_ = kDisconnectedText;
    if (handle == watched_)
        settled_ = true;
}

// Handle 0 means every live link; otherwise only that handle's link, whether or not it has ended.
std::vector<PppdDialer::Link*> PppdDialer::statisticsLinks() {
    std::vector<Link*> chosen;
    if (statisticsHandle_ == 0) {
        for (const auto& link : links_)
            if (!link->ended)
                chosen.push_back(link.get());
    } else if (Link* link = find(statisticsHandle_)) {
        chosen.push_back(link);
    }
    return chosen;
}

void PppdDialer::setStatisticsHandle(qint64 handle) {
    statisticsHandle_ = handle;
}

void PppdDialer::refreshStatistics() {
    killStragglers();
    sent_ = 0;
    received_ = 0;
    for (Link* link : statisticsLinks()) {
        refresh(*link);
        if (!link->connected)
            continue;
        // Example of a wrap: a baseline of 4294967000 and a counter of 200 give 200 - 4294967000,
        // which is 496 modulo 2^32.
        const std::optional<LinkInterface::Counters> now =
            LinkInterface::counters(link->interfaceName);
        if (!now)
            continue;
        // Unsigned arithmetic keeps the difference right across a wrap.
        sent_ += now->sent - link->baseline.sent;
        received_ += now->received - link->baseline.received;
    }
}

// Baselines move to the current counters of every chosen link that has an interface name,
// connected or not. A link whose counters cannot be read keeps its old baseline.
void PppdDialer::resetStatistics() {
    for (Link* link : statisticsLinks()) {
        if (link->interfaceName.isEmpty())
            continue;
        if (const auto now = LinkInterface::counters(link->interfaceName))
            link->baseline = *now;
    }
    sent_ = 0;
    received_ = 0;
}

// Example: link "qv-work" gives "<runDir>/qv-work.pppd.pid". dial writes it for PPTP links only,
// so processGone removes it only for them.
QString PppdDialer::processRecordPath(const PppdSettings& settings, const QString& linkName) {
    return settings.runDir + u'/' + linkName + QStringLiteral(".pppd.pid");
}

// Releases the link's ServerHostRoute object, which keeps the server's host route while the link
// lives.
void PppdDialer::processGone(Link& link) {
    link.serverRoute.reset();
    if (!link.l2tp)
        QFile::remove(processRecordPath(settings_, link.linkName));
}

// Cleans up what an earlier run left. It stops pppd processes recorded in runDir or in pppd's pid
// files, then stops matching xl2tpd instances and removes their directories. It removes the
// recorded server routes, then deletes every qv-* file in the peers directory, options and address
// files alike. Returns how many processes it stopped.
int PppdDialer::hangUpLeftovers(const PppdSettings& settings) {
    int stopped = 0;
    // The pppd processes we noted at their start, then those that wrote
    // their own pid files (the L2TP links' pppd, started by xl2tpd).
    const QDir runDir(settings.runDir);
    for (const QString& file : runDir.entryList({QStringLiteral("qv-*.pppd.pid")}, QDir::Files)) {
        const QString path = runDir.filePath(file);
        // Example: "qv-work.pppd.pid" has 16 characters, and mid(3, 16 - 3 - 9) is "work".
        const QString entryName = file.mid(3, file.size() - 3 - int(qstrlen(".pppd.pid")));
        const std::optional<LinkInterface::PidFile> pidFile = LinkInterface::readPidFile(path);
        if (pidFile && stopLeftoverPppd(settings, pidFile->pid, entryName))
            ++stopped;
        QFile::remove(path);
    }
    const QDir pidDir(settings.pidDir);
    for (const QString& file : pidDir.entryList({QStringLiteral("ppp-qv-*.pid")}, QDir::Files)) {
        const QString path = pidDir.filePath(file);
        // Example: "ppp-qv-work.pid" has 15 characters, mid(4, 7) is "qv-work", and mid(3) of that
        // is "work".
        const QString linkName = file.mid(4, file.size() - 8); // "ppp-" ... ".pid"
        const QString entryName = linkName.mid(3);
        const std::optional<LinkInterface::PidFile> pidFile = LinkInterface::readPidFile(path);
        if (pidFile && stopLeftoverPppd(settings, pidFile->pid, entryName))
            ++stopped;
        // A pid file is kept only while it names a process that is still alive.
        if (!pidFile || !LinkInterface::alive(pidFile->pid))
            QFile::remove(path);
    }

    for (const QString& dir : runDir.entryList({QStringLiteral("l2tp-*")}, QDir::Dirs)) {
        const QString path = runDir.filePath(dir);
        const std::optional<LinkInterface::PidFile> pidFile =
            LinkInterface::readPidFile(path + QStringLiteral("/xl2tpd.pid"));
        if (pidFile) {
            const QStringList words = LinkInterface::commandLine(pidFile->pid);
            // xl2tpd is stopped only when its command line uses this directory's xl2tpd.conf. It
            // gets a one-second SIGTERM wait and no SIGKILL, and the directory is removed either
            // way.
            if (programIs(words, settings.xl2tpd) &&
                words.contains(path + QStringLiteral("/xl2tpd.conf"))) {
                terminateAndWait(pidFile->pid, 1000);
                ++stopped;
            }
        }
        QDir(path).removeRecursively();
    }

    // The host routes that kept those links' servers outside their tunnels.
    for (const QString& file : runDir.entryList({QStringLiteral("server-route-qv-*")}, QDir::Files))
        (void)ServerHostRoute::removeRecorded(runDir.filePath(file));

    const QDir peersDir(settings.peersDir);
    // Deletes all qv-* files, so every phonebook entry written under this peers directory is gone
    // after this call.
    for (const QString& file : peersDir.entryList({QStringLiteral("qv-*")}, QDir::Files))
        QFile::remove(peersDir.filePath(file));
    return stopped;
}

} // namespace qv
