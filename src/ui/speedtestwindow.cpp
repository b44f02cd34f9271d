/*
 * Shows the LatencyTest's SpeedTestModel in a fixed-size tool window. Model changes redraw the
 * title, the button text and the reply list, and the button starts another test. A show request
 * places the window at a fixed offset from the main window's top-left corner, then shows and
 * raises it.
 */
#include "ui/speedtestwindow.h"

#include "catalogue/latencytest.h"

#include <QListWidget>
#include <QPushButton>

namespace qv {

// Qt::Window keeps it a separate top-level window while the main window, as its parent, owns it.
SpeedTestWindow::SpeedTestWindow(LatencyTest& latency, QWidget* mainwindow)
    : QWidget(mainwindow, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      ListBox1(new QListWidget(this)), Button1(new QPushButton(this)), latency_(latency),
      mainwindow_(mainwindow) {
    setObjectName(QStringLiteral("TForm1"));
    setFixedSize(SpeedTestModel::clientWidth, SpeedTestModel::clientHeight);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(4, 4, 245, 161);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(87, 172, 80, 26);
    connect(Button1, &QPushButton::clicked, this, [this] { latency_.Button1Click(); });
    connect(&latency_.TForm1, &SpeedTestModel::changed, this, [this] { refresh(); });
    connect(&latency_.TForm1, &SpeedTestModel::showRequested, this, [this] {
        place();
        show();
        raise();
    });
    refresh();
}

void SpeedTestWindow::place() {
    // Without a main window the window stays where it is.
    if (!mainwindow_)
        return;
    const QPoint corner = mainwindow_->frameGeometry().topLeft();
    move(corner + QPoint(SpeedTestModel::offsetX, SpeedTestModel::offsetY));
}

void SpeedTestWindow::refresh() {
    const SpeedTestModel& model = latency_.TForm1;
    setWindowTitle(model.caption);
    Button1->setText(model.Button1);
    QStringList shown;
    for (int i = 0; i < ListBox1->count(); ++i)
        shown << ListBox1->item(i)->text();
    // The list is rebuilt only when its texts differ from the model's, so a refresh that changes
    // nothing keeps the current selection and scroll position.
    if (shown != model.ListBox1) {
        ListBox1->clear();
        ListBox1->addItems(model.ListBox1);
    }
}

} // namespace qv
