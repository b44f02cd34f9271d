#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>

namespace qv {

// The host route that keeps a line server outside its own tunnel. A link
// that takes over the default route would otherwise send its own GRE or
// L2TP packets into itself; the remote access service of other systems adds
// this route by itself, and so do we. The route goes the way the server is
// reached now (the kernel's own choice) and is removed with the link.
//
// With a record path the route is written there before it is added and the
// file removed with the route, so a run that dies leaves the next start
// knowing which route to take away (removeRecorded).
class ServerHostRoute {
public:
    explicit ServerHostRoute(QString recordPath = {}) : recordPath_(std::move(recordPath)) {}
    ~ServerHostRoute();
    ServerHostRoute(const ServerHostRoute&) = delete;
    ServerHostRoute& operator=(const ServerHostRoute&) = delete;

    // Adds server/32 through the gateway the kernel would use now. True when
    // the route is in place or not needed (the server is on a local link).
    bool add(const QString& server);
    // Removes the route added last; nothing when none was added.
    void remove();

    bool added() const { return added_; }

    // Removes the route a record names, and the record; a route already
    // gone is fine. False when the record cannot be read or the route stays.
    static bool removeRecorded(const QString& recordPath);

private:
    bool writeRecord() const;
    void dropRecord() const;

    QString recordPath_;
    quint32 server_ = 0;  // network order
    quint32 gateway_ = 0; // network order
    int ifindex_ = 0;
    bool added_ = false;
};

} // namespace qv
