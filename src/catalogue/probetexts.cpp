#include "catalogue/probetexts.h"

namespace qv {

QString batchdelaytext(int rttMs) {
    // In whole numbers: 0.9 has no exact binary form, and 10 ms must give 9.
    return QString::number(qint64(rttMs) * 9 / 10);
}

QString replyline(const QString& name, const EchoResult& result) {
    if (result.outcome != EchoResult::Outcome::Reply || result.rttMs >= 1000)
        return QStringLiteral("Request timed out.");
    if (result.rttMs <= 0)
        return name + QStringLiteral(":  time<1") + QString::number(0) + QStringLiteral(" ms");
    return name + QStringLiteral(":  time=") + QString::number(result.rttMs) +
           QStringLiteral(" ms");
}

} // namespace qv
