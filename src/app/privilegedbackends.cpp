/*
 * Chooses, once in the constructor, how the machine is changed: by this process with netlink, pppd
 * and xl2tpd back ends, or through the helper service. Exactly one of local_ and helper_ is made,
 * and every accessor returns the object from whichever one exists, so callers hold base-class
 * references and never see the choice. restoreAtStart acts only on the local set. missingRights
 * combines the choice, the helper's reply and ping socket access into lines for a person.
 */
#include "app/privilegedbackends.h"

#include "catalogue/icmpproberfactory.h"
#include "connection/pppd/pppddialer.h"
#include "connection/pppd/pppdsettings.h"
#include "connection/pppd/xl2tpdparameters.h"
#include "core/config.h"
#include "core/settingsfiles.h"
#include "helper/helperdialer.h"
#include "helper/helperinterfacedns.h"
#include "helper/helperiphelper.h"
#include "helper/helperpresence.h"
#include "helper/helperrasparameters.h"
#include "routing/interfacednsfactory.h"
#include "routing/netlinkiphelper.h"
#include "routing/routeplans.h"
#include "routing/routerecord.h"
#include "session/machinerestore.h"

#include <unistd.h>

namespace qv {

namespace {

// "auto", "yes" or "no" against the effective user id; anything else reads
// as "auto".
bool helperChosen(const QString& setting, uid_t effectiveUid) {
    // Spaces and case are ignored, so " YES " counts as "yes".
    const QString value = setting.trimmed().toLower();
    if (value == QLatin1String("yes"))
        return true;
    if (value == QLatin1String("no"))
        return false;
    // The "auto" case: an effective uid of 1000 goes through the helper, while root (0) changes
    // the machine itself.
    return effectiveUid != 0;
}

} // namespace

struct PrivilegedBackEnds::Local {
    // Members are initialised in declaration order, so dialerSettings exists before the dialer and
    // the remote access parameters that are built from it.
    Local(const Config& config, const SettingsFiles& files, Scheduler* scheduler)
        : interfaceDns(makeInterfaceDns(config)), dialerSettings(PppdSettings::fromConfig(config)),
          dialer(dialerSettings), ras(dialerSettings, files, scheduler),
          routeRecord(RouteRecord::fromConfig(config)) {
        // The DNS source is the interfaceDns this Local owns, so the pointer stays valid as long
        // as the IP helper does.
        iphelper.setDnsSource(interfaceDns.get());
    }
    NetlinkIpHelper iphelper;
    std::unique_ptr<InterfaceDns> interfaceDns;
    PppdSettings dialerSettings;
    PppdDialer dialer;
    Xl2tpdParameters ras;
    RouteRecord routeRecord;
};

struct PrivilegedBackEnds::ThroughHelper {
    ThroughHelper(const Config& config, const SettingsFiles& files, Scheduler* scheduler)
        : localRas(PppdSettings::fromConfig(config), files, scheduler), ras(localRas) {
        iphelper.setDnsSource(&interfaceDns);
    }
    HelperIpHelper iphelper;
    HelperInterfaceDns interfaceDns;
    HelperDialer dialer;
    // The parameter's value is the user's setting; only the restart of the
    // services needs the helper.
    Xl2tpdParameters localRas;
    HelperRasParameters ras;
};

PrivilegedBackEnds::PrivilegedBackEnds(const Config& config, const SettingsFiles& files,
                                       Scheduler* scheduler)
    : throughHelper_(helperChosen(config.text(QStringLiteral("helper/use"), QStringLiteral("auto")),
                                  geteuid())) {
    if (throughHelper_)
        helper_ = std::make_unique<ThroughHelper>(config, files, scheduler);
    else
        local_ = std::make_unique<Local>(config, files, scheduler);
}

PrivilegedBackEnds::~PrivilegedBackEnds() = default;

IpHelper& PrivilegedBackEnds::ipHelper() {
    // The static_cast gives both branches of the conditional one type; the local branch converts
    // to the same base reference.
    return helper_ ? static_cast<IpHelper&>(helper_->iphelper) : local_->iphelper;
}

InterfaceDns& PrivilegedBackEnds::interfaceDns() {
    return helper_ ? static_cast<InterfaceDns&>(helper_->interfaceDns) : *local_->interfaceDns;
}

Dialer& PrivilegedBackEnds::dialer() {
    return helper_ ? static_cast<Dialer&>(helper_->dialer) : local_->dialer;
}

RasParameters& PrivilegedBackEnds::ras() {
    return helper_ ? static_cast<RasParameters&>(helper_->ras) : local_->ras;
}

void PrivilegedBackEnds::restoreAtStart(RoutePlans& routes) {
    // Through the helper, nothing is restored here and the route plans get no record from this
    // object.
    if (!local_)
        return;
    routes.setRecord(&local_->routeRecord);
    (void)MachineRestore::atStart(local_->dialerSettings, routes);
}

QStringList PrivilegedBackEnds::missingRights(int langtype) const {
    Privileges::Access access;
    access.throughHelper = throughHelper_;
    // The helper service is asked about a problem only when the client goes through it.
    if (throughHelper_)
        access.helperProblem = HelperPresence::problem();
    access.pingSockets = icmpAccess().pingSockets;
    return Privileges::missing(access, langtype);
}

} // namespace qv
