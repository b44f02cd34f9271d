#pragma once

#include "connection/dialer.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace qv {

// One dialer per client bus name, so a client sees and hangs up only its
// own links and its own phonebook entries. A client that goes takes them
// with it.
class ClientDialers {
public:
    using Factory = std::function<std::unique_ptr<Dialer>()>;

    explicit ClientDialers(Factory make) : make_(std::move(make)) {}
    ~ClientDialers();

    Dialer& of(const QString& client);
    bool has(const QString& client) const { return dialers_.count(client) != 0; }
    // Notes an entry the client wrote, to be removed when it goes.
    void noteEntry(const QString& client, const QString& name) { entries_[client].insert(name); }
    void forgetEntry(const QString& client, const QString& name) { entries_[client].remove(name); }
    // Removes the client's entries and hangs up its links.
    void release(const QString& client);

private:
    Factory make_;
    std::map<QString, std::unique_ptr<Dialer>> dialers_;
    QMap<QString, QSet<QString>> entries_;
};

} // namespace qv
