#pragma once

#include "core/controlstate.h"

namespace qv {

struct SharedState;
class UrlOpener;

// The update notice: its texts for the current language on every show, and
// the download choice.
class UpdateNotice {
public:
    UpdateNotice(SharedState& state, UrlOpener& opener) : state_(state), opener_(opener) {}

    void FormShow();
    // "立即下载": opens the download address (web addresses only), records
    // the choice and asks the window to close.
    void sButton1Click();
    // "下次再说" and the close box: the choice stays as it was.
    void sButton2Click();

    QString caption;
    LabelState sLabel1;
    ButtonState sButton1;
    ButtonState sButton2;
    bool closeRequested = false;

private:
    SharedState& state_;
    UrlOpener& opener_;
};

} // namespace qv
