#pragma once

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace qv::test {

// The named, visible captions under window that their controls cut off:
// a label's text wider than its room, a push button's text wider than the
// button less its margins, a check or radio box wider than itself.
inline QStringList clippedCaptions(QWidget* window) {
    QStringList clipped;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->objectName().isEmpty())
            continue;
        const QFontMetrics fm(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().isEmpty() && !label->wordWrap() &&
                fm.horizontalAdvance(label->text()) > label->contentsRect().width())
                clipped << w->objectName() + ": " + label->text();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (fm.horizontalAdvance(button->text()) + 8 > button->width())
                clipped << w->objectName() + ": " + button->text();
        } else if (auto* box = qobject_cast<QAbstractButton*>(w)) {
            if (box->sizeHint().width() > box->width())
                clipped << w->objectName() + ": " + box->text();
        }
    }
    return clipped;
}

} // namespace qv::test
