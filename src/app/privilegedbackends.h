#pragma once

#include "core/privileges.h"
#include "routing/iphelper.h"

#include <QStringList>
#include <memory>

namespace qv {

class Config;
class Dialer;
class InterfaceDns;
class RasParameters;
class RoutePlans;
class Scheduler;
class SettingsFiles;

// The back ends that change the machine: routes, DNS, links and the remote
// access parameters. A client run by root makes the changes itself and keeps its own records of
// them; a client run as the desktop user asks the helper service, which checks the caller, keeps
// the records and puts the machine back when the client goes. The setting
// "helper/use" says which: "auto" (the default: the helper unless the
// effective user is root), "yes" or "no".
class PrivilegedBackEnds {
public:
    PrivilegedBackEnds(const Config& config, const SettingsFiles& files, Scheduler* scheduler);
    ~PrivilegedBackEnds();
    PrivilegedBackEnds(const PrivilegedBackEnds&) = delete;
    PrivilegedBackEnds& operator=(const PrivilegedBackEnds&) = delete;

    IpHelper& ipHelper();
    InterfaceDns& interfaceDns();
    Dialer& dialer();
    RasParameters& ras();

    // At start, before anything reads the routing table: the client that
    // changes the machine itself undoes what a run of it that died left
    // (the helper service does that for its clients on its own) and takes
    // its route record.
    void restoreAtStart(RoutePlans& routes);

    // What this process lacks for routes, dialling and latency tests, as
    // lines for a person; asks the helper service whether it answers.
    QStringList missingRights(int langtype) const;

private:
    struct Local;
    struct ThroughHelper;
    bool throughHelper_ = false;
    std::unique_ptr<Local> local_;
    std::unique_ptr<ThroughHelper> helper_;
};

} // namespace qv
