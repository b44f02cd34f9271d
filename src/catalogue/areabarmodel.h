#pragma once

#include <QStringList>

namespace qv {

// The area bar: one title per area in list order; the highlighted title is
// the current area and is drawn bold.
struct AreaBarModel {
    QStringList titles;
    int highlight = -1; // -1: no title highlighted
    QString hint = QStringLiteral("选择你需要连接的国家或地区");
};

} // namespace qv
