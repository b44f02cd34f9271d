#pragma once

#include "service/agreedvalues.h"

#include <QString>
#include <functional>

namespace qv {

struct SharedState;
class HttpTransport;
class MessageBoxes;
class Scheduler;

// Makes the reply document the shared line list, whatever it holds: an
// empty or non-INI reply gives an empty catalogue.
void loadlinelist(SharedState& state, const QString& reply);

// The line list document at url; empty when it could not be read, also
// when it is longer than maxBytes or has more than one line per 32 bytes of
// maxBytes, more than any catalogue of that size.
QString getlinelist(HttpTransport& http, const QString& url, qint64 maxBytes);

// The refresh command "刷新线路".
class LineListRefresh {
public:
    LineListRefresh(SharedState& state, HttpTransport& http, MessageBoxes& boxes,
                    Scheduler& scheduler, qint64 maxListBytes = AgreedValues{}.maxLineListBytes)
        : state_(state), http_(http), boxes_(boxes), scheduler_(scheduler),
          maxListBytes_(maxListBytes) {}

    // Rebuilds the catalogue views after a new list was loaded.
    std::function<void()> rebuildCatalogue;

    QString refreshUrl() const;
    void N14Click();

private:
    SharedState& state_;
    HttpTransport& http_;
    MessageBoxes& boxes_;
    Scheduler& scheduler_;
    qint64 maxListBytes_;
};

} // namespace qv
