/*
 * Checks the latency probe's two text helpers. The batch delay is nine tenths of a round trip,
 * truncated. A reply line joins the line name with its time, and a reply of 1000 ms or more, or a
 * timeout, reads as timed out.
 */
#include "catalogue/probetexts.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(ProbeTexts, DelayIsNineTenthsOfTheRoundTripTruncated) {
    // Worked: 3999 * 9 / 10 = 3599.1, truncated to 3599, and 9 gives 8.1, so 8.
    const std::pair<int, const char*> cases[] = {
        {0, "0"},   {1, "0"},    {9, "8"},      {10, "9"},
        {45, "40"}, {100, "90"}, {1000, "900"}, {3999, "3599"},
    };
    for (const auto& [rtt, expected] : cases) {
        SCOPED_TRACE(rtt);
        EXPECT_EQ(batchdelaytext(rtt), expected);
    }
}

TEST(ProbeTexts, SingleTestLines) {
    struct Case {
        EchoResult result;
        const char* expected;
    };
    // A zero-millisecond reply prints as below 10 ms, while 1 to 999 print exactly.
    const Case cases[] = {
        {EchoResult::reply(0), "香港1:  time<10 ms"},
        {EchoResult::reply(1), "香港1:  time=1 ms"},
        {EchoResult::reply(5), "香港1:  time=5 ms"},
        {EchoResult::reply(999), "香港1:  time=999 ms"},
        {EchoResult::reply(1000), "Request timed out."},
        {EchoResult::timeout(), "Request timed out."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(replyline(QStringLiteral("香港1"), c.result), QString::fromUtf8(c.expected));
    }
}

TEST(ProbeTexts, ANameWithPlaceholdersIsTakenAsItIs) {
    // The name is put in as given, so the %1 and %2 in it are never filled in as arguments.
    EXPECT_EQ(replyline("%1 %2", EchoResult::reply(3)), "%1 %2:  time=3 ms");
}
