#pragma once

#include <QWidget>
#include <functional>

namespace qv {

// An embedded page shown by address. The application uses Qt WebEngine;
// widget tests, which cannot start a browser engine offscreen, pass a
// factory of plain widgets that only remember the address.
class WebView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void navigate(const QString& url) = 0;
    const QString& url() const { return url_; }

    using Factory = std::function<WebView*(QWidget* parent)>;
    static Factory& factory();
    static WebView* create(QWidget* parent);

protected:
    QString url_;
};

} // namespace qv
