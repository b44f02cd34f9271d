#include "labclient.h"

#include <QElapsedTimer>
#include <QNetworkInterface>

namespace qv::test {

LabClient::LabClient() {
    iphelper.setDnsSource(interfaceDns.get());
    routes.setRecord(&routeRecord);
    iphelper.load();
}

LabClient::~LabClient() {
    // Every case leaves the machine as the client's exit does, so the next
    // one starts from the lab's own tables.
    engine.hangUpRemaining();
    (void)routes.exitroutes();
    // A pppd still ending puts back its routes as it goes; the next case
    // starts once it has.
    waitFor([] { return !QNetworkInterface::interfaceFromName(QStringLiteral("ppp0")).isValid(); },
            20000);
}

bool LabClient::waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= ms)
            return false;
        scheduler.waitms(50);
    }
    return true;
}

bool LabClient::start() {
    test::MemorySecretStore secrets;
    ProtectedPassword password{&secrets};
    NoSignInWindow port;
    NoOpener opener;
    SignInProcedure procedure(state, signin, model,
                              SignInProcedure::Ports{http, boxes, port, opener, password}, agreed,
                              files);
    procedure.applyLanguage = [this] { language.langChange(); };
    signin.edt_user.text = QStringLiteral("demo");
    signin.edt_pass.text = QStringLiteral("demo123");
    procedure.btn_loginClick();
    if (!state.signedin)
        return false;
    life.FormShow();
    return waitFor([this] { return !life.mainshow.enabled(); }, 5000);
}

bool LabClient::choose(const QString& name) {
    for (int area = 0; area < int(catalogue.sb.titles.size()); ++area) {
        catalogue.areaclick(area);
        const int index = int(catalogue.IPAddrTxt.items.indexOf(name));
        if (index < 0)
            continue;
        catalogue.IPAddrTxtChange(index);
        for (int row = 0; row < catalogue.vt1.count(); ++row) {
            if (catalogue.vt1.record(row).name == name)
                catalogue.vt1.setfocusedrow(row);
        }
        return true;
    }
    return false;
}

} // namespace qv::test
