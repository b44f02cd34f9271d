#pragma once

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

// The refresh command "刷新线路".
class LineListRefresh {
public:
    LineListRefresh(SharedState& state, HttpTransport& http, MessageBoxes& boxes,
                    Scheduler& scheduler)
        : state_(state), http_(http), boxes_(boxes), scheduler_(scheduler) {}

    // Rebuilds the catalogue views after a new list was loaded.
    std::function<void()> rebuildCatalogue;

    QString refreshUrl() const;
    void N14Click();

private:
    SharedState& state_;
    HttpTransport& http_;
    MessageBoxes& boxes_;
    Scheduler& scheduler_;
};

} // namespace qv
