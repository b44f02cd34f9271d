#pragma once

#include <QMenu>
#include <functional>

namespace qv {

class Catalogue;
class LatencyTest;

// The line tree's pop-up menu linemenu: single test, connect, copy line name.
class LineMenu : public QMenu {
    Q_OBJECT
public:
    LineMenu(Catalogue& catalogue, LatencyTest& latency, std::function<void()> connectline,
             QWidget* parent = nullptr);

    QAction* N17;
    QAction* N18;
    QAction* N19;

private:
    void refresh();

    Catalogue& catalogue_;
};

} // namespace qv
