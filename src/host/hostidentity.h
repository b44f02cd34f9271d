#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// Small texts that describe the machine; they go to the management server
// when a user registers. None of them fails: each gives its empty result.
class HostIdentity {
public:
    // PRETTY_NAME of os-release, one blank, then "(64)" or "(32)".
    static QString osName();
    static QString osName(const QString& osReleasePath, bool is64);
    // PRETTY_NAME of one os-release file, shell quoting undone; empty when
    // the file or the key is missing.
    static QString prettyName(const QString& osReleasePath);

    // Whether the running kernel is a 64-bit one (uname's machine).
    static bool is64Bit();
    static bool is64BitMachine(const QString& machine);

    // The host name as gethostname gives it, at most 15 characters (the
    // length of the name the server has always been sent).
    static QString computerName();

    // The next hop of the first routing table line: the local default
    // gateway when a default route exists (the table is sorted by
    // destination). Empty when there are no lines.
    static QString defaultGateway(const QStringList& routeLines);

    // Index of the adapter line whose first gateway (field 5) is gateway,
    // i.e. that adapter's second line; -1 when none. An empty or 0.0.0.0
    // gateway matches nothing: it stands for "no gateway", not for one.
    static int gatewayAdapterLine(const QStringList& adapterLines, const QString& gateway);

    // Hardware address of the adapter that holds the default gateway, from
    // the routing table and adapter lines; empty when there is none.
    static QString gatewayMacAddress(const QStringList& routeLines,
                                     const QStringList& adapterLines);

    // The user's identifier in security-identifier form: "S-1-22-1-" and the
    // user id, the usual way a Unix user is written as a SID.
    static QString userSidText();
};

} // namespace qv
