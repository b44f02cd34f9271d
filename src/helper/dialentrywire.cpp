/*
 * Converts a DialEntry to and from a QVariantMap for the bus. eachField is the one field list
 * behind both directions, so a field added there is sent and accepted alike. fromMap checks each
 * known key's value type strictly and refuses maps with unknown keys; it always returns the entry
 * it built and reports any failure through why.
 */
#include "helper/dialentrywire.h"

#include <QMetaType>

namespace qv {

namespace {

template <typename Fn> void eachField(DialEntry& e, Fn&& fn) {
    fn("deviceType", e.deviceType);
    fn("deviceName", e.deviceName);
    fn("vpnStrategy", e.vpnStrategy);
    fn("entryType", e.entryType);
    fn("encryptionType", e.encryptionType);
    fn("tcpIp", e.tcpIp);
    fn("ipHeaderCompression", e.ipHeaderCompression);
    fn("remoteDefaultGateway", e.remoteDefaultGateway);
    fn("softwareCompression", e.softwareCompression);
    fn("requireEncryptedPassword", e.requireEncryptedPassword);
    fn("requireDataEncryption", e.requireDataEncryption);
    fn("promoteAlternates", e.promoteAlternates);
    fn("requirePap", e.requirePap);
    fn("requireChap", e.requireChap);
    fn("requireMsChap", e.requireMsChap);
    fn("requireMsChap2", e.requireMsChap2);
    fn("custom", e.custom);
    fn("previewUserPassword", e.previewUserPassword);
    fn("previewPhoneNumber", e.previewPhoneNumber);
    fn("idleDisconnectSeconds", e.idleDisconnectSeconds);
    fn("localPhoneNumber", e.localPhoneNumber);
    fn("userName", e.userName);
}

// Types must match exactly, with no conversion: an int sent for a bool field, or digits in a
// string for an int field, is refused. Every field that is neither QString nor bool is treated as
// int.
template <typename T> bool take(const QVariant& v, T& field) {
    if constexpr (std::is_same_v<T, QString>) {
        if (v.metaType() != QMetaType::fromType<QString>())
            return false;
        field = v.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.metaType() != QMetaType::fromType<bool>())
            return false;
        field = v.toBool();
    } else {
        if (v.metaType() != QMetaType::fromType<int>())
            return false;
        field = v.toInt();
    }
    return true;
}

} // namespace

QVariantMap DialEntryWire::toMap(const DialEntry& entry) {
    QVariantMap map;
    // eachField takes a non-const entry, so toMap works on a copy.
    DialEntry copy = entry;
    eachField(copy, [&map](const char* key, auto& field) {
        map.insert(QString::fromLatin1(key), QVariant::fromValue(field));
    });
    return map;
}

DialEntry DialEntryWire::fromMap(const QVariantMap& map, QString* why) {
    DialEntry entry;
    int known = 0;
    bool ok = true;
    eachField(entry, [&](const char* key, auto& field) {
        const auto it = map.constFind(QString::fromLatin1(key));
        if (it == map.constEnd())
            return;
        ++known;
        // After a wrong type, take is no longer called, so later fields keep their defaults and
        // why names the first bad field.
        if (ok && !take(it.value(), field)) {
            ok = false;
            *why = QStringLiteral("the entry field %1 has the wrong type").arg(QLatin1String(key));
        }
    });
    // Each known key found was counted, so a count below the map's size means some key matched no
    // field. Example: userName plus one unknown key counts 1 against a size of 2 and is refused.
    if (ok && known != map.size()) {
        ok = false;
        *why = QStringLiteral("the entry has fields the phonebook does not know");
    }
    if (ok)
        why->clear();
    // why is empty exactly when the map was accepted; otherwise the returned entry may be only
    // partly filled.
    return entry;
}

} // namespace qv
