/*
 * Tests the helper's checks on route rows, name-server text and adapter names, its caller group
 * test, and its per-client record file. Each check returns an empty string to accept and a reason
 * to refuse. Every parameterised case compares that emptiness with its expected flag and prints
 * the reason when they differ. Case names feed both PrintTo and a name generator that turns each
 * non-alphanumeric character into '_' so gtest accepts them. Addresses are built with addr so they
 * match the byte order of the row fields.
 */
#include "helper/callerauthority.h"
#include "helper/helperarguments.h"
#include "helper/helperrecord.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// First octet in the lowest byte, written out by hand.
constexpr quint32 addr(quint32 a, quint32 b, quint32 c, quint32 d) {
    // For example, addr(255, 255, 0, 0) gives 0x0000FFFF and addr(10, 1, 0, 0) gives 0x0000010A.
    return a | b << 8 | c << 16 | d << 24;
}

// table goes into row.kernel.table; allowed says whether routeRefusal should come back empty.
struct RouteCase {
    const char* name;
    quint32 destination;
    quint32 mask;
    quint32 ifIndex;
    quint32 table;
    bool allowed;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const RouteCase& c, std::ostream* out) {
    *out << c.name;
}

class RouteArguments : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteArguments, PassOrAreRefusedWithAReason) {
    const RouteCase c = GetParam();
    IpForwardRow row;
    row.destination = c.destination;
    row.mask = c.mask;
    row.ifIndex = c.ifIndex;
    row.kernel.table = c.table;
    const QString why = HelperArguments::routeRefusal(row);
    EXPECT_EQ(why.isEmpty(), c.allowed) << why.toStdString();
}

// Index 1 is the loopback interface everywhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteArguments,
    ::testing::Values(
        RouteCase{"host route", addr(198, 51, 100, 30), addr(255, 255, 255, 255), 1, 0, true},
        RouteCase{"default route", 0, 0, 0, 0, true},
        RouteCase{"net route", addr(10, 1, 0, 0), addr(255, 255, 0, 0), 1, 254, true},
        RouteCase{"unknown index stands for none", addr(10, 1, 0, 0), addr(255, 255, 0, 0), 65540,
                  0, true},
        RouteCase{"mask with a hole", addr(10, 0, 0, 0), addr(255, 0, 255, 0), 1, 0, false},
        RouteCase{"mask ones after zeros", 0, addr(0, 0, 0, 255), 1, 0, false},
        RouteCase{"destination bits outside the mask", addr(10, 1, 2, 3), addr(255, 255, 255, 0), 1,
                  0, false},
        RouteCase{"interface that does not exist", addr(10, 1, 0, 0), addr(255, 255, 0, 0), 99999,
                  0, false},
        RouteCase{"local table", addr(10, 1, 0, 0), addr(255, 255, 0, 0), 1, 255, false},
        RouteCase{"table of a policy rule", addr(10, 1, 0, 0), addr(255, 255, 0, 0), 1, 100,
                  false}),
    [](const auto& info) {
        std::string name = info.param.name;
        // "mask with a hole" becomes "mask_with_a_hole"; the cast to unsigned char keeps isalnum
        // defined for bytes above 127.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

struct TextCase {
    const char* name;
    const char* text;
    bool allowed;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// The same name conversion as the route suite's lambda, shared by both text suites.
std::string caseName(const ::testing::TestParamInfo<TextCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

class NameServerValues : public ::testing::TestWithParam<TextCase> {};

TEST_P(NameServerValues, PassOrAreRefusedWithAReason) {
    const TextCase c = GetParam();
    // Blanks, tabs and commas are accepted as separators, while semicolons, line breaks, carriage
    // returns, names, IPv6 and zero-led octets are refused.
    const QString why = HelperArguments::nameServerRefusal(QString::fromUtf8(c.text));
    EXPECT_EQ(why.isEmpty(), c.allowed) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameServerValues,
    ::testing::Values(
        TextCase{"empty gives the network's back", "", true},
        TextCase{"one address", "8.8.8.8", true},
        TextCase{"comma separated", "8.8.8.8,8.8.4.4", true},
        TextCase{"blank separated as DHCP lists are", "10.0.0.1 10.0.0.2\t10.0.0.3", true},
        TextCase{"line break with a resolver option", "8.8.8.8\noptions ndots:15", false},
        TextCase{"carriage return", "8.8.8.8\r", false}, TextCase{"IPv6 address", "::1", false},
        TextCase{"host name", "dns.google", false}, TextCase{"octet over 255", "8.8.8.256", false},
        TextCase{"three octets", "8.8.8", false},
        TextCase{"leading zero read as octal elsewhere", "010.0.0.1", false},
        TextCase{"semicolon", "8.8.8.8;8.8.4.4", false}),
    caseName);

class AdapterNames : public ::testing::TestWithParam<TextCase> {};

TEST_P(AdapterNames, PassOrAreRefusedWithAReason) {
    const TextCase c = GetParam();
    // The last case is well formed but refused because no such interface exists, so the accepted
    // case relies on lo being present.
    const QString why = HelperArguments::adapterRefusal(QString::fromUtf8(c.text));
    EXPECT_EQ(why.isEmpty(), c.allowed) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterNames,
    ::testing::Values(TextCase{"loopback exists", "lo", true}, TextCase{"empty", "", false},
                      TextCase{"parent directory", "..", false},
                      TextCase{"path", "../../etc/passwd", false}, TextCase{"blank", "lo 1", false},
                      TextCase{"shell separator", "lo;reboot", false},
                      TextCase{"line break", "lo\nnameserver 1.2.3.4", false},
                      TextCase{"longer than the kernel allows", "abcdefghijklmnop", false},
                      TextCase{"well formed but absent", "nosuch0", false}),
    caseName);

TEST(CallerGroups, RootAndMembersOnly) {
    // uid 0 passes for any group, even one that does not exist.
    EXPECT_TRUE(CallerAuthority::uidInGroup(0, "a-group-nobody-has"));
    // nobody's primary group is nogroup on Debian.
    EXPECT_TRUE(CallerAuthority::uidInGroup(65534, "nogroup"));
    EXPECT_FALSE(CallerAuthority::uidInGroup(65534, "root"));
    EXPECT_FALSE(CallerAuthority::uidInGroup(65534, "a-group-nobody-has"));
    EXPECT_FALSE(CallerAuthority::uidInGroup(4000000, "nogroup")) << "a uid with no user";
}

TEST(HelperRecordFile, KeepsEachClientsChangesAndGoesWhenEmpty) {
    QTemporaryDir dir;
    // The record sits in a subdirectory that does not exist yet, so the save below must create it.
    HelperRecord record(dir.filePath("state/helper-clients.record"));
    EXPECT_TRUE(record.load().isEmpty()) << "no record yet";

    IpForwardRow host;
    host.destination = addr(198, 51, 100, 30);
    host.mask = addr(255, 255, 255, 255);
    host.nextHop = addr(192, 168, 5, 1);
    host.ifIndex = 2;
    host.type = 4;
    host.protocol = 3;
    IpForwardRow lan;
    lan.nextHop = addr(192, 168, 5, 1);
    lan.ifIndex = 2;
    lan.metric1 = 100;
    lan.kernel = {254, 16, addr(192, 168, 5, 2)};
    HelperRecord::Clients clients;
    clients[":1.7"].addedRoutes << host;
    clients[":1.7"].removedDefaultRoutes << lan;
    clients[":1.7"].nameServersBefore << qMakePair(QString("v0"), QString());
    clients[":1.9"].nameServersBefore << qMakePair(QString("ppp0"), QString("10.0.0.1 10.0.0.2"));
    // A value with '%', a line break and the text "client :1.1" must come back unchanged and must
    // not appear as an extra client after load.
    clients[":1.9"].nameServersBefore << qMakePair(QString("odd"), QString("a%b\nclient :1.1"));
    clients[":1.11"]; // nothing changed for it
    ASSERT_TRUE(record.save(clients));

    HelperRecord::Clients expected = clients;
    // A client with no changes is not written, so the expected map drops it.
    expected.remove(":1.11");
    EXPECT_EQ(record.load(), expected);

    ASSERT_TRUE(record.save({}));
    // Saving an empty map removes the file rather than leaving an empty one.
    EXPECT_FALSE(QFile::exists(record.path()));
}

} // namespace
