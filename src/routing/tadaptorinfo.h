#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

// One network adapter as the adapter lines show it. Addresses are plain
// dotted texts, as the system gives them. Fields nothing here fills stay
// empty or zero (FriendlyName, OperStatus).
struct TAdaptorInfo {
    QString AdapterName; // the interface name; also the key of its DNS values
    QString Description;
    QString FriendlyName;
    QString MacAddress; // MacToText form
    quint32 Index = 0;
    quint32 aType = 0; // IANA ifType
    int DHCPEnabled = 0;
    QStringList IPAddressList;
    QStringList IPMaskList;
    QStringList GatewayList;
    QStringList DHCPServer;
    bool HaveWINS = false;
    QStringList PrimWINSServer;
    QStringList SecWINSServer;
    qint64 LeaseObtained = 0;
    qint64 LeaseExpires = 0;
    bool AutoConfigEnabled = false;
    bool AutoConfigActive = false;
    QString CurrentDNSServer;
    QStringList DNSServerList;
    quint32 OperStatus = 0;

    int IPAddressTot() const { return int(IPAddressList.size()); }
    int GatewayTot() const { return int(GatewayList.size()); }
    int DHCPTot() const { return int(DHCPServer.size()); }
    int PrimWINSTot() const { return int(PrimWINSServer.size()); }
    int SecWINSTot() const { return int(SecWINSServer.size()); }
    int DNSServerTot() const { return int(DNSServerList.size()); }
};

using TAdaptorRows = QList<TAdaptorInfo>;

} // namespace qv
