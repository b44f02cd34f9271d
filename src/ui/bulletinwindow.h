#pragma once

#include <QWidget>

namespace qv {

class WebView;

// TForm5: the service's announcements beside the sign-in window.
class BulletinWindow : public QWidget {
    Q_OBJECT
public:
    BulletinWindow(QString pageUrl, QWidget* parent = nullptr);
    WebView* page() const { return page_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString pageUrl_;
    WebView* page_;
};

} // namespace qv
