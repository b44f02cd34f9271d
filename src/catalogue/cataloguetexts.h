#pragma once

#include <QString>

namespace qv {

// Texts of the catalogue and the latency test in the interface language.
namespace cataloguetexts {

QString apptitle(int langtype);
// The refusal while a batch test runs.
QString closespeedtest(int langtype);
// The status panel's current line: a fixed prefix, then the line name as it is.
QString linelabel(int langtype, const QString& line);
// The failure text of a probe.
QString probefailed(int langtype);

} // namespace cataloguetexts

} // namespace qv
