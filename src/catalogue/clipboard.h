#pragma once

#include <QString>

namespace qv {

// The desktop's clipboard, as the line menu uses it.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void settext(const QString& text) = 0;
};

} // namespace qv
