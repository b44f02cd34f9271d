#pragma once

#include "catalogue/clipboard.h"

namespace qv {

// The desktop clipboard through Qt.
class QtClipboard : public Clipboard {
public:
    void settext(const QString& text) override;
};

} // namespace qv
