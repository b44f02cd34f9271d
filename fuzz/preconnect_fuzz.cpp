// The pre-connect check's reply (codes A, B and C) read into the
// credentials a line is dialled with.

#include "connection/credentials.h"
#include "fuzzsupport.h"
#include "host/fielddecoding.h"
#include "service/agreedvalues.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QString loginuser = fuzz::nextPart(input, 64);
    const QString loginpass = fuzz::nextPart(input, 64);
    const QString marknum = fuzz::nextPart(input, 8);
    const QString reply = fuzz::lastPart(input);
    const AgreedValues agreed;
    const DecodingKeys keys;

    const PreconnectReading reading = readpreconnect(reply, loginuser, loginpass, agreed, keys);
    using Outcome = PreconnectReading::Outcome;
    if (reply.isEmpty())
        QV_FUZZ_CHECK(reading.outcome == Outcome::NetworkFailure);
    else
        QV_FUZZ_CHECK(reading.outcome != Outcome::NetworkFailure);
    if (reading.outcome == Outcome::Credentials) {
        QV_FUZZ_CHECK(!reading.credentials.user.isEmpty() || reply == agreed.codeA);
        // Decoded names are no longer than the reply they came from.
        if (reply != agreed.codeA)
            QV_FUZZ_CHECK(reading.credentials.user.size() <= reply.size());
    }
    if (reading.outcome == Outcome::NoUserName)
        QV_FUZZ_CHECK(reading.credentials.user.isEmpty());

    if (const auto credentials = credentialsformark(marknum, loginuser, loginpass))
        QV_FUZZ_CHECK(credentials->user.endsWith(loginuser) && credentials->password == loginpass);
    return 0;
}
