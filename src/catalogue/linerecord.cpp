#include "catalogue/linerecord.h"

#include "host/fielddecoding.h"

#include <array>

namespace qv {

namespace {

using Views5 = std::array<QStringView, 5>;

// The first five pieces by the splitting rule, cut as strings::split5 cuts
// them but as views: a view is null exactly where split5's mid() gives a
// null text (the value itself is null, or the piece is missing), empty where
// it gives an empty one, so toString() gives split5's text back. A catalogue
// cuts every one of its lines, so the pieces are only copied when kept.
void cut5(Views5& pieces, QStringView value, char16_t delimiter) {
    std::size_t n = 0;
    qsizetype start = 0;
    // A plain scan: the fields are a few characters each, too short for a
    // library search to pay for its call.
    for (qsizetype at = 0; at < value.size(); ++at) {
        if (value[at].unicode() != delimiter)
            continue;
        if (at > start) {
            pieces[n] = value.sliced(start, at - start);
            if (++n == pieces.size())
                return;
        }
        start = at + 1;
    }
    pieces[n] = value.sliced(start);
}

} // namespace

ps ps::fromentry(const QString& key, const QString& value, const DecodingKeys& keys) {
    return fromEntryWith(
        key, value, [&keys](QStringView field) { return decodeline(field.toString(), keys); },
        [](QStringView field) { return field.toString(); });
}

ps ps::fromEntryWith(const QString& key, const QString& value,
                     const std::function<QString(QStringView)>& decode,
                     const std::function<QString(QStringView)>& share) {
    Views5 fields;
    cut5(fields, value, u',');
    Views5 status;
    cut5(status, fields[3], u'|');
    // Empty and null pieces cost nothing to copy and keep their kind.
    const auto kept = [&share](QStringView field) {
        return field.isEmpty() ? field.toString() : share(field);
    };

    ps record;
    record.name = key;
    record.ip = decode(fields[0]);
    record.delay = QStringLiteral("NA");
    record.onlinerate = kept(fields[1]);
    record.marknum = kept(fields[2]);
    record.l2tpstatus = kept(status[0]);
    record.mode = kept(status[1]);
    record.modekey = kept(fields[4]);
    return record;
}

} // namespace qv
