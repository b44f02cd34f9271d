/*
 * Overrides two tooltip timing hints and passes every other hint to the wrapped style.
 */
#include "ui/clientstyle.h"

namespace qv {

int ClientStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* data) const {
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        // A wake-up delay of 0 ms.
        return 0;
    case SH_ToolTip_FallAsleepDelay:
        return 100;
    default:
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
}

} // namespace qv
