#include "app/application.h"
#include "core/config.h"
#include "session/machinerestore.h"
#include "ui/clientstyle.h"
#include "ui/scenerenderer.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// `qorvane --restore`: only the undo of what a run that died left on the
// machine, without a display, for a person whose client cannot start.
int restoreMachine(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qorvane"));
    const qv::MachineRestore::Outcome outcome = qv::MachineRestore::standalone(qv::Config());
    if (outcome.linksHungUp > 0)
        std::printf("qorvane: hung up %d process(es) a run that died left behind\n",
                    outcome.linksHungUp);
    for (const QString& problem : outcome.problems())
        std::fprintf(stderr, "qorvane: %s\n", problem.toLocal8Bit().constData());
    if (outcome.ok())
        std::printf("qorvane: the machine's routes and DNS servers are as before the client\n");
    return outcome.ok() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--restore") == 0)
        return restoreMachine(argc, argv);

    // The browser engine refuses to run as root with its sandbox on. A
    // client run by root changes the machine itself and goes without it; run
    // as the desktop user (the helper service changes the machine), the
    // sandbox stays on.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorvane"));
    // The installed desktop entry, so a desktop ties the windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.qorvane.Client"));
    // No display name: X11 would append it to every window's caption, and
    // each caption is already the title in the interface language.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new qv::ClientStyle);
    qv::SceneRenderer::chooseForThisDisplay();
    qv::Application client;
    return client.run();
}
