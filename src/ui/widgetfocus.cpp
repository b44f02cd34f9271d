/*
 * Moves focus to a widget by its registered name; unknown or destroyed widgets are ignored.
 */
#include "ui/widgetfocus.h"

namespace qv {

void WidgetFocus::setfocus(const QString& control) {
    if (QWidget* widget = widgets_.value(control))
        widget->setFocus(Qt::OtherFocusReason);
}

} // namespace qv
