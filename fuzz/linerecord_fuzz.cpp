// One line list entry read into the record behind a row of the line tree.

#include "catalogue/linerecord.h"
#include "fuzzsupport.h"
#include "host/fielddecoding.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QString key = fuzz::nextPart(input, 256);
    const QString value = fuzz::lastPart(input);

    const ps record = ps::fromentry(key, value, DecodingKeys{});
    QV_FUZZ_CHECK(record.name == key);
    QV_FUZZ_CHECK(record.delay == QLatin1String("NA"));
    // Every field is a piece of the value, never more than it held.
    for (const QString* field :
         {&record.onlinerate, &record.marknum, &record.l2tpstatus, &record.mode, &record.modekey})
        QV_FUZZ_CHECK(value.contains(*field));
    QV_FUZZ_CHECK(record.ip.size() <= value.size());
    return 0;
}
