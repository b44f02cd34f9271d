#pragma once

#include "core/linelist.h"

#include <QDateTime>
#include <QString>
#include <atomic>

namespace qv {

// The process-wide record every window and timer reads and writes. Switches
// kept as text use "2" for on/done and "1" for off/undone. Strings start
// empty, booleans false, integers 0.
struct SharedState {
    // Interface language: 2 English, 3 traditional Chinese, else simplified.
    int langtype = 0;

    // Sign-in and the management server.
    bool signedin = false;
    QString firstshow;
    QString serverhost;
    QString serverhost2;
    QString loginuser;
    QString loginpass;
    QString loginreply;
    QString clientip;
    QString bypassip;
    QString serverversion;
    QString updateflag;
    QString downloadurl;
    QString updatechoice;
    int vernotices = 0;
    QString reportinterval;
    QString registerurl;
    QString changepassurl;
    QString viewstr;
    QString userhash;
    QString passhash;
    QString checkkey1;
    QString checkkey2;
    QString bulletinshown;

    // Applied settings.
    QString aclstate;
    QString acltimetext;
    QString acldelstate;
    QString hotkeystate;
    QString hotkeyname;
    QString redialstate;
    QString redialtimetext;
    QString stoplocalstate;
    QString taskminstate;
    QString selectdnsindex;
    QString selectdnsvalue;
    int hotkeyid = 0;

    // Connection. The remote access objects themselves belong to the main
    // window's connection engine; only the facts of the link live here.
    bool vpnconnected = false;
    // Read by the batch latency test's pacing thread and probe workers.
    std::atomic<bool> speedtesting{false};
    QString dnsstate;
    qint64 rasconnhandle = 0;
    QString entryname;
    QString uniqueid;
    QString connserverip;
    QDateTime connstarttime;
    bool directauth = false;
    QString checkcode;
    // The line tree row (its identity) the last connect or line change used.
    quint64 connnode = 0;
    int redialcount = 0;

    // The machine's own DNS and the interface that holds the default gateway.
    QString localdns;
    QString localdnsfrom;
    QString localifid;
    QString localdns1;
    QString localdns2;

    // Catalogue.
    LineList linelist;
    int searcharea = 0;

    // Routing changes in force.
    bool bypassrouteadded = false;
    bool serverrouteadded = false;
    bool dnsrouteadded = false;
    bool defroutedeleted = false;
};

} // namespace qv
