/*
 * A fixed-size window around a web view that loads the given page address.
 */
#include "ui/bulletinwindow.h"

#include "ui/webview.h"

#include <QVBoxLayout>

namespace qv {

BulletinWindow::BulletinWindow(QString pageUrl, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      pageUrl_(std::move(pageUrl)), page_(WebView::create(this)) {
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("公告栏"));
    setFixedSize(211, 323);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
}

void BulletinWindow::showEvent(QShowEvent* event) {
    // The page is loaded on every show, so reopening the window loads it again.
    page_->navigate(pageUrl_);
    QWidget::showEvent(event);
}

} // namespace qv
