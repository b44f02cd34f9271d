/*
 * Runs the main window's life around a shared state. FormShow only arms the mainshow timer, and
 * the timer's first tick does the first-show loading in separate guarded steps: lines, area, keys,
 * routes, label, DNS, settings and web addresses. FormCloseQuery decides whether a close may go
 * ahead. FormClose saves, tears the connection and routes down, and ends the process. The
 * firstshow mark in the shared state is what links FormShow to the tick. The tray commands restore
 * the window, exit through a disconnect and a close, or show the about box.
 */
#include "session/mainwindowprocedure.h"

#include "catalogue/catalogue.h"
#include "connection/engine.h"
#include "core/guarded.h"
#include "core/language.h"
#include "core/mainwindowmodel.h"
#include "core/messageboxes.h"
#include "core/settingsprocedure.h"
#include "core/sharedstate.h"
#include "routing/dnsswitch.h"
#include "routing/routeplans.h"
#include "service/postform.h"
#include "session/mainwindowport.h"

namespace qv {

// The timer is registered with the scheduler under the name "mainshow". Each of its ticks calls
// mainshowTimer on this object.
MainWindowProcedure::MainWindowProcedure(Parts parts)
    : mainshow(parts.scheduler, QStringLiteral("mainshow")), p_(std::move(parts)) {
    mainshow.setHandler([this] { mainshowTimer(); });
}

void MainWindowProcedure::FormShow() {
    // The loading itself happens on the timer's tick, not in this call. mainshowTimer looks for
    // this mark to know it has work to do.
    p_.state.firstshow = QStringLiteral("2");
    mainshow.setEnabled(true);
}

void MainWindowProcedure::mainshowTimer() {
    auto& state = p_.state;
    // Only a tick that finds the mark left by FormShow does the loading. The end of this method
    // replaces the mark, so any later tick only disables the timer again.
    if (state.firstshow == QLatin1String("2")) {
        guarded([&] {
            try {
                p_.catalogue.loadlines();
            } catch (...) {
                // If loadlines throws, the first area is selected, or -1 when the list is empty.
                // Then the area-change handler runs so that the dependent state follows the new
                // index.
                p_.catalogue.AreaTxt2.index = p_.catalogue.AreaTxt2.items.isEmpty() ? -1 : 0;
                p_.catalogue.AreaTxt2Change();
            }
        });
        guarded([&] {
            // Clicks the area bar title whose text equals the selected area, as a user click
            // would. The first match wins. For example, with titles {"A","B"} and current "B" it
            // calls areaclick(1), and with no match nothing is clicked.
            const QString current = p_.catalogue.AreaTxt2.text;
            const QStringList& titles = p_.catalogue.sb.titles;
            for (int i = 0; i < int(titles.size()); ++i) {
                if (titles[i] == current) {
                    p_.catalogue.areaclick(i);
                    break;
                }
            }
        });
        guarded([&] {
            // checkkey2 is derived from checkkey1, so the first key must be computed first.
            state.checkkey1 = checkkey1(state.userhash, state.passhash, p_.agreed);
            state.checkkey2 = checkkey2(state.checkkey1, p_.agreed);
        });
        guarded([&] { p_.routes.routetypeChange(); });
        guarded([&] {
            // The label is the language's prefix followed by the selected line's text. The touch
            // lets the views redraw.
            p_.catalogue.linelabel.text =
                Language::choose(state.langtype, QStringLiteral("当前节点："),
                                 QStringLiteral("Line:")) +
                p_.catalogue.IPAddrTxt.text;
            p_.catalogue.signal.touch();
        });
        guarded([&] {
            // A failed read ends the step before the state is set.
            if (p_.dns.getlocaldns())
                state.dnsstate = QStringLiteral("1");
        });
        guarded([&] { p_.settings.readAtFirstShow(); });
        guarded([&] {
            // Both page addresses are built from the shared state's server host.
            p_.model.web1Url =
                serverurl(state.serverhost, QStringLiteral("/qvrnclient73/maintop.htm"));
            p_.model.web2Url =
                serverurl(state.serverhost, QStringLiteral("/qvrnclient73/news.htm"));
        });
        // The model is touched once, outside the guarded steps, after all of them have run.
        p_.model.signal.touch();
    }
    state.firstshow = QStringLiteral("1");
    // The timer is disabled whether or not the loading ran.
    mainshow.setEnabled(false);
}

bool MainWindowProcedure::FormCloseQuery() {
    const int l = p_.state.langtype;
    // The question is asked only while connected, and any answer but Yes minimises the window and
    // refuses the close. Otherwise the settings' validate result alone decides.
    if (p_.state.vpnconnected) {
        const auto answer = p_.boxes.show(
            Language::choose(
                l, QStringLiteral("VPN正在连接,关闭将断开VPN连接,您确定要关闭吗"),
                QStringLiteral("Network is connected, are you sure you want to close it?")),
            Language::apptitle(l), MessageBoxes::Icon::Question, MessageBoxes::Buttons::YesNo);
        if (answer != MessageBoxes::Answer::Yes) {
            p_.window.minimise();
            return false;
        }
    }
    return p_.settings.validate();
}

void MainWindowProcedure::FormClose() {
    auto& state = p_.state;
    // The selection and settings are saved only for a signed-in user. The remaining teardown runs
    // in any case.
    if (state.signedin) {
        guarded([&] {
            p_.settings.saveSelection(p_.catalogue.AreaTxt2.index, p_.catalogue.IPAddrTxt.index);
        });
        guarded([&] { p_.settings.save(); });
    }
    guarded([&] { p_.settings.unregisterHotKey(); });
    state.speedtesting = false;
    // The link goes first: while it is up its own default route stands where
    // the machine's deleted one must come back.
    guarded([&] { p_.engine.hangUpRemaining(); });
    // A route that could not come back stays recorded for the next exit.
    guarded([&] { (void)p_.routes.exitroutes(); });
    guarded([&] { p_.window.setTrayEnabled(false); });
    // This comes after every step and outside guarded, because per the port nothing after it runs.
    p_.window.endProcess(0);
}

void MainWindowProcedure::N9Click() {
    p_.window.restoreFromTray();
}

void MainWindowProcedure::N7Click() {
    // A live connection is disconnected before the window is asked to close.
    if (p_.state.vpnconnected)
        p_.engine.btn_disconnClick();
    p_.window.closeWindow();
}

void MainWindowProcedure::N8Click() {
    const int l = p_.state.langtype;
    // The application title is the box's text and "About" its caption.
    p_.boxes.show(Language::apptitle(l),
                  Language::choose(l, QStringLiteral("关于"), QStringLiteral("About")),
                  MessageBoxes::Icon::None, MessageBoxes::Buttons::Ok);
}

} // namespace qv
