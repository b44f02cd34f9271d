/*
 * Puts text on the system clipboard, doing nothing if there is no clipboard.
 */
#include "ui/qtclipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {

void QtClipboard::settext(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace qv
