/*
 * A pop-up menu of three actions. Their text, enabled and visible states follow the catalogue's
 * N17–N19 button states on every catalogue change. They trigger the latency test, the given
 * connect function and the catalogue's N19Click.
 */
#include "ui/linemenu.h"

#include "catalogue/catalogue.h"
#include "catalogue/latencytest.h"

namespace qv {

LineMenu::LineMenu(Catalogue& catalogue, LatencyTest& latency, std::function<void()> connectline,
                   QWidget* parent)
    : QMenu(parent), catalogue_(catalogue) {
    setObjectName(QStringLiteral("linemenu"));
    N17 = addAction(QString());
    N18 = addAction(QString());
    N19 = addAction(QString());
    connect(N17, &QAction::triggered, this, [&latency] { latency.cesuClick(); });
    // With an empty function, the action does nothing.
    connect(N18, &QAction::triggered, this, [connectline] {
        if (connectline)
            connectline();
    });
    connect(N19, &QAction::triggered, this, [this] { catalogue_.N19Click(); });
    connect(&catalogue_.signal, &ModelSignal::changed, this, [this] { refresh(); });
    refresh();
}

void LineMenu::refresh() {
    // Each action is paired with the button state it mirrors.
    const std::pair<QAction*, const ButtonState*> items[] = {
        {N17, &catalogue_.N17}, {N18, &catalogue_.N18}, {N19, &catalogue_.N19}};
    for (const auto& [action, state] : items) {
        action->setText(state->caption);
        action->setEnabled(state->enabled);
        action->setVisible(state->visible);
    }
}

} // namespace qv
