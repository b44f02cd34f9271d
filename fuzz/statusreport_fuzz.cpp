// The management server's answer to a status report: only the exact codes
// end a link.

#include "core/language.h"
#include "fuzzsupport.h"
#include "service/agreedvalues.h"
#include "service/statusreport.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString reply = fuzz::textOf(data, size);
    const AgreedValues agreed;
    const ReportAnswer answer = reportanswer(reply, agreed);
    const bool code =
        reply == agreed.overlimitcode || reply == agreed.expiredcode || reply == agreed.usedupcode;
    QV_FUZZ_CHECK((answer != ReportAnswer::None) == code);
    for (int lang : {Language::Simplified, Language::Traditional, Language::English})
        QV_FUZZ_CHECK(reportmessage(answer, lang).isEmpty() == (answer == ReportAnswer::None));
    return 0;
}
