#include "helper/clientdialers.h"

namespace qv {

ClientDialers::~ClientDialers() {
    for (auto it = dialers_.begin(); it != dialers_.end(); it = dialers_.begin())
        release(it->first);
}

Dialer& ClientDialers::of(const QString& client) {
    auto it = dialers_.find(client);
    if (it == dialers_.end())
        it = dialers_.emplace(client, make_()).first;
    return *it->second;
}

void ClientDialers::release(const QString& client) {
    auto it = dialers_.find(client);
    if (it == dialers_.end())
        return;
    // The entries hold the client's credentials; they go whatever happens.
    for (const QString& name : entries_.value(client))
        (void)it->second->deleteEntry(name);
    entries_.remove(client);
    // A dialer hangs up its links as it goes.
    dialers_.erase(it);
}

} // namespace qv
