#pragma once

#include "connection/dialer.h"
#include "connection/pppd/exitstatus.h"
#include "connection/pppd/pppdsettings.h"

#include <map>
#include <memory>
#include <vector>

namespace qv {

class Config;

// The remote access service over pppd. An entry is an options file in the
// peers directory; a PPTP dial runs pppd with a pptp pty, an L2TP dial a
// private xl2tpd that starts pppd on the same options file. A link's state
// comes from its own processes and from the interface named in its pid
// file, never from whichever ppp interface happens to be up.
class PppdDialer : public Dialer {
public:
    static constexpr int InvalidParameter = 87;
    static constexpr int CannotOpenPhonebook = 621;
    static constexpr int AlreadyDialling = 756;
    // The progress state of a dial that is still under way.
    static constexpr int Dialling = 0;

    explicit PppdDialer(const Config& config);
    explicit PppdDialer(PppdSettings settings);
    ~PppdDialer() override;

    // Hangs up the pppd and xl2tpd processes that a run which died left
    // behind (found through our pid files and checked against their command
    // lines), takes away the server host routes it recorded and removes its
    // phonebook entries. Returns how many processes it stopped.
    static int hangUpLeftovers(const PppdSettings& settings);

    [[nodiscard]] int setEntryProperties(const QString& name, const DialEntry& entry) override;
    [[nodiscard]] int setEntryDialParams(const QString& name, const QString& user,
                                         const QString& password) override;
    [[nodiscard]] int validateEntryName(const QString& name) override;
    [[nodiscard]] int deleteEntry(const QString& name) override;
    std::optional<QString> entryPhoneNumber(const QString& name) override;

    [[nodiscard]] int getEntryDialParams(const QString& name) override;
    [[nodiscard]] int dial(const QString& name, qint64& handle) override;
    int stateCode() override;
    QString statusText() override;
    void currentStatus(qint64 handle) override;
    std::optional<QString> projection(qint64 handle) override;
    std::optional<ActiveConnection> firstActiveConnection() override;
    void hangUp(qint64 handle, int waitMs) override;

    // Slot 1 is the link of the handle set here; handle 0 selects slot 0,
    // the sums over all of our links.
    void setStatisticsHandle(qint64 handle) override;
    void refreshStatistics() override;
    quint32 bytesSent() const override { return sent_; }
    quint32 bytesReceived() const override { return received_; }
    void resetStatistics() override;

    const PppdSettings& settings() const { return settings_; }

private:
    struct Link;

    int writeEntry(const QString& name, const DialEntry& entry);
    Link* find(qint64 handle);
    // Re-reads the link's processes and interface.
    void refresh(Link& link);
    void refreshPptp(Link& link);
    void refreshL2tp(Link& link);
    void finish(Link& link, int error);
    int endError(const Link& link, ExitStatus::Outcome outcome) const;
    void show(const Link& link);
    void pollWatchedDial();
    // A pppd left ending after a hang-up; killed once its grace is over.
    void straggle(Link& link);
    // The link's pppd has ended: its server route and our note of it go.
    void processGone(Link& link);
    static QString processRecordPath(const PppdSettings& settings, const QString& linkName);
    void killStragglers();
    std::vector<Link*> statisticsLinks();

    PppdSettings settings_;
    std::map<QString, DialEntry> entries_;
    std::vector<std::unique_ptr<Link>> links_; // in dial order
    qint64 nextHandle_ = 1;
    QString loadedEntry_;

    qint64 watched_ = 0;
    bool settled_ = true;
    int state_ = InvalidHandle;
    QString text_;

    qint64 statisticsHandle_ = 0;
    quint32 sent_ = 0;
    quint32 received_ = 0;
};

} // namespace qv
