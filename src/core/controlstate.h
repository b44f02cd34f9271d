#pragma once

#include <QStringList>
#include <cstdint>

namespace qv {

// Plain state of one control of a window. Procedures write these; the
// window layer draws them and forwards events back.
struct CheckBoxState {
    QString caption;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
};

struct EditState {
    QString text;
    bool enabled = true;
    bool visible = true;
};

struct ComboState {
    QStringList items;
    QString text;
    int index = -1;
    bool enabled = true;
    bool visible = true;
};

struct LabelState {
    QString text;
    bool visible = true;
    std::uint32_t colour = 0xff000000; // ARGB; opaque black unless a procedure sets one
};

struct ButtonState {
    QString caption;
    bool enabled = true;
    bool visible = true;
};

} // namespace qv
