#pragma once

#include "core/messageboxes.h"

class QWidget;

namespace qv {

// Message boxes as real Qt boxes, parented to the window that asks.
class QtMessageBoxes : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    Answer show(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;

private:
    QWidget* parent_;
};

} // namespace qv
