#include "catalogue/linerecord.h"

#include "core/strings.h"
#include "host/fielddecoding.h"

namespace qv {

namespace {

// The first five pieces by the splitting rule, cut as strings::split5 cuts
// them (the same mid() calls, so the same texts, empty or null), without the
// piece list in between: a catalogue builds this for every one of its lines.
void cut5(Fields5& fields, const QString& value, QChar delimiter) {
    std::size_t n = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = value.indexOf(delimiter, start);
        if (at < 0)
            break;
        if (at > start) {
            fields[n] = value.mid(start, at - start);
            if (++n == fields.size())
                return;
        }
        start = at + 1;
    }
    fields[n] = value.mid(start);
}

} // namespace

ps ps::fromentry(const QString& key, const QString& value, const DecodingKeys& keys) {
    return fromEntryWith(key, value,
                         [&keys](const QString& field) { return decodeline(field, keys); });
}

ps ps::fromEntryWith(const QString& key, const QString& value,
                     const std::function<QString(const QString&)>& decode) {
    Fields5 fields;
    cut5(fields, value, QLatin1Char(','));
    Fields5 status;
    cut5(status, fields[3], QLatin1Char('|'));

    ps record;
    record.name = key;
    record.ip = decode(fields[0]);
    record.delay = QStringLiteral("NA");
    record.onlinerate = fields[1];
    record.marknum = fields[2];
    record.l2tpstatus = status[0];
    record.mode = status[1];
    record.modekey = fields[4];
    return record;
}

} // namespace qv
