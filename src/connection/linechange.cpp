/*
 * Moves the connection to the next line of the tree. The automatic change timer and the one-key
 * hot key each hang up, optionally clear the browser cache and cookies, select the row after
 * connnode, wait two seconds and dial again. connnode is the shared marker of the last line used,
 * and the onechangetime timer is the hot key's cool-down.
 */
#include "connection/linechange.h"

#include "catalogue/catalogue.h"
#include "catalogue/focus.h"
#include "connection/connectionengine.h"
#include "core/guarded.h"
#include "core/language.h"
#include "core/messageboxes.h"
#include "core/scheduler.h"
#include "core/sharedstate.h"
#include "host/browsercleaner.h"

namespace qv {

namespace {

void selectline(Catalogue& catalogue, const QString& name) {
    auto& combo = catalogue.IPAddrTxt;
    const int index = int(combo.items.indexOf(name));
    // A name missing from the combo leaves the selection unchanged.
    if (index < 0)
        return;
    combo.index = index;
    combo.text = name;
}

} // namespace

bool LineChange::clean() {
    auto& p = e_.ports();
    if (p.state.acldelstate != QLatin1String("2"))
        return true;
    e_.redstatus(e_.tr("正在清理缓存和cookies", "cleaning IE cache and cookies"));
    // Runs only with acldelstate "2". The URL cache is not cleared when clearing cookies fails,
    // and either failure ends the change.
    return p.cleaner.clearcookies() && p.cleaner.clearurlcache();
}

void LineChange::nextline() {
    auto& p = e_.ports();
    auto& tree = p.catalogue.vt1;
    const int count = tree.count();
    if (count == 0)
        return;
    if (count == 1)
        return; // the same line is dialled again
    // A zero connnode means no line yet, so row 0 follows. Past the last row it wraps: with 5
    // rows, row 4 leads to row 0 and row 2 to row 3.
    const int current = p.state.connnode ? tree.rowof(p.state.connnode) : -1;
    int next = current >= 0 && current + 1 < count ? current + 1 : 0;
    p.state.connnode = tree.rowid(next);
    tree.setfocusedrow(next);
    selectline(p.catalogue, tree.record(next).name);
    e_.touch();
}

void LineChange::autochangelineTimer() {
    auto& p = e_.ports();
    if (p.state.aclstate != QLatin1String("2"))
        return;
    e_.redstatus(e_.tr("正在准备连接下一条线路", "ready to connect next line..."));
    e_.btn_disconn2Click();
    if (!clean())
        return;
    guarded([&] {
        nextline();
        p.scheduler.waitms(2000);
        e_.btn_conn2Click();
    });
}

void LineChange::onechangelineClick() {
    auto& p = e_.ports();
    // A running cool-down refuses the change with a warning.
    if (e_.onechangetime.enabled()) {
        p.boxes.show(e_.tr("你更换IP太频繁了，别累坏了，请稍等一下即可",
                           "You replace the IP too much, do not tired, please wait a moment"),
                     Language::apptitle(p.state.langtype), MessageBoxes::Icon::Warning,
                     MessageBoxes::Buttons::Ok);
        return;
    }
    if (p.state.hotkeystate == QLatin1String("2")) {
        e_.redstatus(e_.tr("正在准备连接下一条线路", "ready to connect next line..."));
        if (!clean())
            return;
        guarded([&] { p.focus.setfocus(QStringLiteral("vt1")); });
        const int focused = p.catalogue.vt1.focusedrow();
        // Taking the focused row as connnode makes nextline move past the line the user is on.
        p.state.connnode = focused >= 0 ? p.catalogue.vt1.rowid(focused) : 0;
        e_.btn_disconn2Click();
        guarded([&] {
            nextline();
            p.scheduler.waitms(2000);
            e_.btn_conn2Click();
        });
    }
    // The cool-down starts even when the hot key is off, and its timer holds for a further 12000
    // ms before switching itself off.
    e_.onechangetime.setEnabled(true);
}

void LineChange::onechangetimeTimer() {
    e_.ports().scheduler.waitms(12000);
    e_.onechangetime.setEnabled(false);
}

} // namespace qv
