// The yardstick for the client's memory: a plain Qt Widgets window with one
// web view showing a small page, on the same X server. Prints its resident
// memory (own process, and with its web engine helpers) once the page has
// loaded and settled, then exits.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>
#include <unistd.h>

namespace {

// Resident kB of a process from /proc; 0 when it is gone.
long residentKb(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The process and every process below it.
long treeResidentKb(pid_t pid) {
    long total = residentKb(pid);
    const QStringList tasks =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : children.readAll().split(' '))
            if (!child.trimmed().isEmpty())
                total += treeResidentKb(pid_t(child.trimmed().toInt()));
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    // As the client does when it runs as root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QMainWindow window;
    auto* view = new QWebEngineView(&window);
    window.setCentralWidget(view);
    window.resize(797, 631);
    window.show();
    QObject::connect(view, &QWebEngineView::loadFinished, [&] {
        // Let the page and the window settle before reading.
        QTimer::singleShot(3000, [&] {
            std::printf("webview baseline: resident %ld kB own, %ld kB with helpers\n",
                        residentKb(getpid()), treeResidentKb(getpid()));
            app.quit();
        });
    });
    view->setHtml(QStringLiteral("<html><body><h1>Qorvane</h1><p>news</p></body></html>"));
    QTimer::singleShot(60000, &app, [&] { app.exit(1); });
    return app.exec();
}
