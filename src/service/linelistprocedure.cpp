#include "service/linelistprocedure.h"

#include "core/httptransport.h"
#include "core/language.h"
#include "core/messageboxes.h"
#include "core/scheduler.h"
#include "core/sharedstate.h"
#include "service/formencoding.h"
#include "service/postform.h"

#include <algorithm>

namespace qv {

void loadlinelist(SharedState& state, const QString& reply) {
    state.linelist = LineList::parse(reply);
}

namespace {

// A catalogue line names its line and carries its encoded server, rate and
// marks: never fewer than this many bytes.
constexpr qint64 minLineBytes = 32;

// Lines ending at CR LF, LF or CR, as the catalogue reads them.
qint64 lineCount(QStringView text) {
    qint64 count = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            ++count;
        else if (text[i] == QLatin1Char('\r') &&
                 (i + 1 == text.size() || text[i + 1] != QLatin1Char('\n')))
            ++count;
    }
    return count;
}

} // namespace

QString getlinelist(HttpTransport& http, const QString& url, qint64 maxBytes) {
    HttpReply reply = http.getAtMost(url, maxBytes);
    if (!reply.ok)
        return {};
    // Each line held costs about a hundred bytes whatever its length, so a
    // document of far more lines than a catalogue of its size could have
    // would cost many times its bound.
    if (lineCount(reply.text) > std::max<qint64>(maxBytes / minLineBytes, 1))
        return {};
    return std::move(reply.text);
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
