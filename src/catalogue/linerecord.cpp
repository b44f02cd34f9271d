#include "catalogue/linerecord.h"

#include "core/strings.h"
#include "host/fielddecoding.h"

namespace qv {

ps ps::fromentry(const QString& key, const QString& value, const DecodingKeys& keys) {
    Fields5 fields;
    strings(value).split5(fields, QStringLiteral(","));
    Fields5 status;
    strings(fields[3]).split5(status, QStringLiteral("|"));

    ps record;
    record.name = key;
    record.ip = decodeline(fields[0], keys);
    record.delay = QStringLiteral("NA");
    record.onlinerate = fields[1];
    record.marknum = fields[2];
    record.l2tpstatus = status[0];
    record.mode = status[1];
    record.modekey = fields[4];
    return record;
}

} // namespace qv
