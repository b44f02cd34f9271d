#include "catalogue/linepaint.h"

namespace qv {

CellPaint linepaint(const QString& delay, bool focused) {
    CellPaint paint;
    if (focused) {
        paint.fill = focusFill;
        paint.boldBlue = true;
    }
    if (delay == QLatin1String("NA"))
        return paint;
    bool ok = false;
    const int v = delay.toInt(&ok, 10);
    if (!ok) {
        // A failed probe's text (or the time-out word): it is no delay at
        // all, so it must not look like the fastest band.
        paint.fill = failedFill;
        return paint;
    }
    if (v < 0)
        return paint;
    if (v <= 200)
        paint.fill = Rgb{170, 255, 155};
    else if (v <= 250)
        paint.fill = Rgb{200, 255, 150};
    else if (v <= 300)
        paint.fill = Rgb{225, 255, 140};
    else
        paint.fill = Rgb{240, 255, 140};
    return paint;
}

} // namespace qv
