#pragma once

#include <QObject>
#include <QStringList>

namespace qv {

// The speed-test window TForm1: a list of reply lines and a retry button.
// It lives for the whole run and is shown again by every single test.
class SpeedTestModel : public QObject {
    Q_OBJECT
public:
    // Where the window goes, from the main window's top-left corner.
    static constexpr int offsetX = 300;
    static constexpr int offsetY = 20;
    static constexpr int clientWidth = 254;
    static constexpr int clientHeight = 205;

    QString caption = QStringLiteral("速度测试");
    QString Button1 = QStringLiteral("重新测试");
    QStringList ListBox1;
    bool visible = false;

    void touch() { emit changed(); }
    // Shows the window beside the main window, without making it modal.
    void show() {
        visible = true;
        emit showRequested();
        emit changed();
    }

signals:
    void changed();
    void showRequested();
};

} // namespace qv
