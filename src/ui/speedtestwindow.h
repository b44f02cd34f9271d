#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

namespace qv {

class LatencyTest;

// The speed-test window TForm1: the single test's reply lines and a retry
// button. It shows itself beside the main window whenever a test asks.
class SpeedTestWindow : public QWidget {
    Q_OBJECT
public:
    SpeedTestWindow(LatencyTest& latency, QWidget* mainwindow);

    QListWidget* ListBox1;
    QPushButton* Button1;

private:
    void refresh();
    void place();

    LatencyTest& latency_;
    QWidget* mainwindow_;
};

} // namespace qv
