/*
 * Returns the catalogue's fixed texts, each chosen by Language::choose between a Chinese and an
 * English form according to langtype.
 */
#include "catalogue/cataloguetexts.h"

#include "core/language.h"

namespace qv::cataloguetexts {

QString apptitle(int langtype) {
    return Language::choose(langtype, QStringLiteral("Qorvane游戏多线器 v7.3"),
                            QStringLiteral("Qorvane Game Client v7.3"));
}

QString closespeedtest(int langtype) {
    return Language::choose(langtype, QStringLiteral("请先关闭测速"),
                            QStringLiteral("please close bat speed"));
}

// Only the prefix is translated; the line name is appended exactly as given.
QString linelabel(int langtype, const QString& line) {
    return Language::choose(langtype, QStringLiteral("当前节点："), QStringLiteral("Line:")) + line;
}

QString probefailed(int langtype) {
    return Language::choose(langtype, QStringLiteral("禁ping"), QStringLiteral("Unknown"));
}

} // namespace qv::cataloguetexts
