/*
 * Turns a row's delay text into an integer sort key and compares two rows by a tree column;
 * sortsbefore wraps that comparison so the line tree's stable sorts can use it as a strict
 * ordering.
 */
#include "catalogue/linecompare.h"

#include "catalogue/linerecord.h"

namespace qv {

int delaykey(const QString& delay) {
    // Most delays are a few plain digits: read those directly (nine digits
    // cannot overflow) and leave signs, blanks and the rest to toInt.
    if (delay.size() > 0 && delay.size() <= 9) {
        int value = 0;
        bool digits = true;
        for (const QChar c : delay) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                digits = false;
                break;
            }
            // Example: "123" builds 1, then 12, then 123.
            value = value * 10 + (c.unicode() - u'0');
        }
        if (digits)
            return value;
    }
    bool ok = false;
    const int value = delay.toInt(&ok, 10);
    // "-5" leaves the digit loop and toInt gives -5; "" and "NA" fail toInt and get the fallback
    // key.
    return ok ? value : 37000000;
}

int vt1CompareNodes(const ps& a, const ps& b, int column, Qt::SortOrder order) {
    bool greater = false;
    switch (column) {
    case 0:
        greater = QString::compare(a.name, b.name, Qt::CaseSensitive) > 0;
        break;
    case 1:
        greater = delaykey(a.delay) > delaykey(b.delay);
        break;
    case 2:
        greater = QString::compare(a.onlinerate, b.onlinerate, Qt::CaseSensitive) > 0;
        break;
    // An unknown column leaves greater false, so every pair compares as -1 ascending and
    // sortsbefore never orders any two rows.
    default:
        break;
    }
    if (order == Qt::AscendingOrder)
        return greater ? 1 : -1;
    return greater ? -1 : 1;
}

bool sortsbefore(const ps& a, const ps& b, int column, Qt::SortOrder order) {
    return vt1CompareNodes(a, b, column, order) < 0 && vt1CompareNodes(b, a, column, order) > 0;
}

} // namespace qv
