#pragma once

#include <QString>

namespace qv {

// Moves the keyboard focus to a control of the main window, named as on the
// window ("IPAddrTxt").
class Focus {
public:
    virtual ~Focus() = default;
    virtual void setfocus(const QString& control) = 0;
};

} // namespace qv
