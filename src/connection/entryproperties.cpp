/*
 * Chooses a line's tunnel and fills the phonebook entry for its dial. chooseprotocol maps
 * l2tpstatus to the tunnel and the preparation step, and entryproperties turns that choice, the
 * server and the credentials into a DialEntry whose device name follows the interface language.
 */
#include "connection/entryproperties.h"

#include "core/language.h"

namespace qv {

ProtocolChoice chooseprotocol(int l2tpstatus, bool rbLp2pChecked) {
    // Status 1 follows the mode button for both fields, 2 is PPTP without preparation, 3 is L2TP
    // with it, and any other value is L2TP without it.
    switch (l2tpstatus) {
    case 1:
        return {rbLp2pChecked, rbLp2pChecked};
    case 2:
        return {false, false};
    case 3:
        return {true, true};
    default:
        return {true, false};
    }
}

QString pptpdevice(int langtype) {
    return Language::choose(langtype, QStringLiteral("WAN 微型端口 (PPTP)"),
                            QStringLiteral("WAN Miniport (PPTP)"));
}

QString l2tpdevice(int langtype) {
    return Language::choose(langtype, QStringLiteral("WAN 微型端口 (L2TP)"),
                            QStringLiteral("WAN Miniport (L2TP)"));
}

DialEntry entryproperties(bool l2tp, bool enhancedBox, int langtype, const QString& server,
                          const QString& user, const QString& password) {
    DialEntry e; // PPP defaults
    e.deviceType = QStringLiteral("vpn");
    e.deviceName = l2tp ? l2tpdevice(langtype) : pptpdevice(langtype);
    // PPTP entries use the PPTP-first strategy; L2TP entries use L2TP only.
    e.vpnStrategy = l2tp ? DialEntry::StrategyL2tpOnly : DialEntry::StrategyPptpFirst;
    e.entryType = 2;
    e.localPhoneNumber = server;
    e.userName = user;
    e.password = password;
    e.previewUserPassword = true;
    e.previewPhoneNumber = true;
    e.softwareCompression = true;
    e.custom = true;

    e.requireDataEncryption = true;
    e.promoteAlternates = false;
    e.ipHeaderCompression = true;
    e.requireEncryptedPassword = true;
    e.requireMsChap2 = true;
    // Both names come from the same langtype, so this holds exactly for a PPTP dial with the box
    // checked, which gets maximum encryption and MS-CHAP v2 alone. Every other dial takes optional
    // encryption and also allows PAP, CHAP and MS-CHAP.
    if (enhancedBox && e.deviceName == pptpdevice(langtype)) {
        e.encryptionType = DialEntry::EncryptionMaximum;
    } else {
        e.encryptionType = DialEntry::EncryptionOptional;
        e.requirePap = true;
        e.requireChap = true;
        e.requireMsChap = true;
    }
    return e;
}

} // namespace qv
