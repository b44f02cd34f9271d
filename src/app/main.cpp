#include "app/application.h"
#include "ui/clientstyle.h"

#include <QApplication>
#include <unistd.h>

int main(int argc, char** argv) {
    // The browser engine refuses to run as root with its sandbox on; the
    // client runs as root for its routes and dialling.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qorvane"));
    // No display name: X11 would append it to every window's caption, and
    // each caption is already the title in the interface language.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setStyle(new qv::ClientStyle);
    qv::Application client;
    return client.run();
}
