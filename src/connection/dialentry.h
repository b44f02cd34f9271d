#pragma once

#include <QString>

namespace qv {

// The properties of one phonebook entry, as the connect procedure sets
// them. A back end maps them to its own dialler's options.
struct DialEntry {
    // VPN strategy: which tunnel the entry dials.
    static constexpr int StrategyDefault = 0;
    static constexpr int StrategyPptpOnly = 1;
    static constexpr int StrategyPptpFirst = 2;
    static constexpr int StrategyL2tpOnly = 3;
    static constexpr int StrategyL2tpFirst = 4;
    // Encryption type.
    static constexpr int EncryptionNone = 0;
    static constexpr int EncryptionRequire = 1;
    static constexpr int EncryptionMaximum = 2;
    static constexpr int EncryptionOptional = 3;

    QString deviceType;
    QString deviceName;
    int vpnStrategy = StrategyDefault;
    int entryType = 2; // VPN
    int encryptionType = EncryptionOptional;

    // Reset to PPP defaults: every option off but these three.
    bool tcpIp = true;
    bool ipHeaderCompression = true;
    bool remoteDefaultGateway = true;
    bool softwareCompression = false;
    bool requireEncryptedPassword = false;
    bool requireDataEncryption = false;
    bool promoteAlternates = false;
    bool requirePap = false;
    bool requireChap = false;
    bool requireMsChap = false;
    bool requireMsChap2 = false;
    bool custom = false;
    bool previewUserPassword = false;
    bool previewPhoneNumber = false;
    int idleDisconnectSeconds = 0; // none

    // The server address.
    QString localPhoneNumber;
    QString userName;
    QString password;

    bool isL2tp() const {
        return vpnStrategy == StrategyL2tpOnly || vpnStrategy == StrategyL2tpFirst;
    }
};

} // namespace qv
