/*
 * Sends each route change to the helper service as the row's ten numbers and returns the service's
 * answer, which is the back end's own result (0 for success). When the call itself is refused or
 * fails, the error name is mapped to a negative netlink error value, and the reason is kept in
 * lastError_.
 */
#include "helper/helperiphelper.h"

#include "helper/helpercall.h"
#include "helper/helpernames.h"

#include <netlink/errno.h>

namespace qv {

HelperIpHelper::HelperIpHelper(QDBusConnection bus) : bus_(std::move(bus)) {}

int HelperIpHelper::change(const char* method, const IpForwardRow& row) {
    // The order of these ten values must match the parameter order of the service's AddRoute,
    // RestoreRoute and DeleteRoute.
    const QDBusMessage reply = HelperCall::call(
        bus_, method,
        {row.destination, row.mask, row.nextHop, row.ifIndex, row.type, row.protocol, row.metric1,
         row.kernel.table, row.kernel.protocol, row.kernel.preferredSource});
    // A reply with no values falls through to the error path and ends as -NLE_FAILURE.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        lastError_.clear();
        return reply.arguments().constFirst().toInt();
    }
    lastError_ = reply.errorMessage();
    if (reply.errorName() == QLatin1String(kHelperAccessDenied))
        return -NLE_PERM;
    if (reply.errorName() == QLatin1String(kHelperInvalidArgument))
        return -NLE_INVAL;
    return -NLE_FAILURE;
}

int HelperIpHelper::createForwardEntry(const IpForwardRow& row) {
    return change("AddRoute", row);
}

int HelperIpHelper::restoreForwardEntry(const IpForwardRow& row) {
    return change("RestoreRoute", row);
}

int HelperIpHelper::deleteForwardEntry(const IpForwardRow& row) {
    return change("DeleteRoute", row);
}

} // namespace qv
