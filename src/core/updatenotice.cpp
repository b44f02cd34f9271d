/*
 * FormShow sets the notice's texts from state_.langtype and clears closeRequested; the buttons set
 * closeRequested for the window to act on. Only the download button changes shared state, setting
 * updatechoice to "2" whether or not an address was opened.
 */
#include "core/updatenotice.h"

#include "core/language.h"
#include "core/sharedstate.h"
#include "core/urlopener.h"

namespace qv {

void UpdateNotice::FormShow() {
    const int l = state_.langtype;
    caption = Language::choose(l, QStringLiteral("软件更新"), QStringLiteral("Update"));
    sLabel1.text = Language::choose(
        l, QStringLiteral("已经有新版，请立即下载更新，否则可能无法使用"),
        QStringLiteral("There have been updated version, the old version may not be available, "
                       "we strongly recommend that you download the latest version"));
    sLabel1.colour = 0xffff0000;
    sButton1.caption = Language::choose(l, QStringLiteral("立即下载"), QStringLiteral("Download"));
    sButton2.caption = Language::choose(l, QStringLiteral("下次再说"), QStringLiteral("Cancel"));
    // Cleared on each show so that a request from an earlier showing does not close the window at
    // once.
    closeRequested = false;
}

void UpdateNotice::sButton1Click() {
    if (UrlOpener::isWebUrl(state_.downloadurl))
        opener_.openUrl(state_.downloadurl.trimmed());
    state_.updatechoice = QStringLiteral("2");
    closeRequested = true;
}

void UpdateNotice::sButton2Click() {
    closeRequested = true;
}

} // namespace qv
