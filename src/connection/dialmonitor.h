#pragma once

namespace qv {

class ConnectionEngine;

// Watches a started dial to its outcome (the one-second progress poll and
// the 14-second outcome check) and a running link until it drops, redialling
// when the user asked for it.
class DialMonitor {
public:
    explicit DialMonitor(ConnectionEngine& engine) : e_(engine) {}

    void dialupstatusTimer();
    void dialupcheckTimer();
    void autodialstatusTimer();

    // The actions when a dial is found connected; the outcome check leaves
    // the phonebook entry to the progress poll.
    void linkup(bool deleteEntry);
    // After a failed dial: move on to the next line at once when the
    // automatic change runs.
    void immediatelinechange();

private:
    void teardownafterror();

    ConnectionEngine& e_;
};

} // namespace qv
