#pragma once

#include "catalogue/focus.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace qv {

// Focus requests by control name, for the widgets registered under them.
class WidgetFocus : public Focus {
public:
    void add(const QString& control, QWidget* widget) { widgets_.insert(control, widget); }
    void setfocus(const QString& control) override;

private:
    QHash<QString, QPointer<QWidget>> widgets_;
};

} // namespace qv
