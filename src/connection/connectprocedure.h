#pragma once

#include <QString>

namespace qv {

class ConnectionEngine;
enum class Caller;

// Turns the chosen line into a running dial: validate and save the
// settings, lock the controls, pick the server (a relay line draws a real
// one), route, write the phonebook entry, obtain the credentials and dial.
class ConnectProcedure {
public:
    explicit ConnectProcedure(ConnectionEngine& engine) : e_(engine) {}

    void run(Caller caller);
    // Hangs up whatever link the last dial left and deletes its entry.
    void dropconnection();

private:
    struct Target {
        QString server;
        QString mark;
        int l2tpstatus = 0;
    };
    bool choosetarget(Target& target);
    bool preparel2tp();
    void plainmessage(const QString& text);
    void troubleshooting();
    void dialstartfailed(int code);

    ConnectionEngine& e_;
};

} // namespace qv
