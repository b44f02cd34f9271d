#include "service/linelistprocedure.h"

#include "core/httptransport.h"
#include "core/language.h"
#include "core/messageboxes.h"
#include "core/scheduler.h"
#include "core/sharedstate.h"
#include "service/formencoding.h"
#include "service/postform.h"

namespace qv {

void loadlinelist(SharedState& state, const QString& reply) {
    state.linelist = LineList::parse(reply);
}

QString getlinelist(HttpTransport& http, const QString& url, qint64 maxBytes) {
    HttpReply reply = http.getAtMost(url, maxBytes);
    return reply.ok ? std::move(reply.text) : QString();
}

QString LineListRefresh::refreshUrl() const {
    const QString path = Language::endpoint(
        state_.langtype, QStringLiteral("/sysadmin/useradmin/flushvpnlistqvrn73.php?viewstr="));
    return serverurl(state_.serverhost, path) + state_.viewstr + QStringLiteral("&&viewuser=") +
           queryencode(state_.loginuser);
}

void LineListRefresh::N14Click() {
    const QString reply = getlinelist(http_, refreshUrl(), maxListBytes_);
    // Input that arrived during the request is handled now.
    scheduler_.processEvents();
    if (reply.isEmpty()) {
        boxes_.show(Language::choose(state_.langtype,
                                     QStringLiteral("无法更新服务器列表，请稍后再试"),
                                     QStringLiteral("Unable to update the server list, please try "
                                                    "again later")),
                    Language::apptitle(state_.langtype), MessageBoxes::Icon::Information);
        return;
    }
    loadlinelist(state_, reply);
    if (rebuildCatalogue)
        rebuildCatalogue();
}

} // namespace qv
