/*
 * Provides the WebEngine-backed WebView and the replaceable factory that create goes through;
 * tests assign factory() before any window is built.
 */
#include "ui/webview.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace qv {

namespace {

class EngineWebView : public WebView {
public:
    explicit EngineWebView(QWidget* parent) : WebView(parent), view_(new QWebEngineView(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
    }
    void navigate(const QString& url) override {
        // The address is recorded before loading, so url() reports it even if the load fails.
        url_ = url;
        view_->load(QUrl(url));
    }

private:
    QWebEngineView* view_;
};

} // namespace

WebView::Factory& WebView::factory() {
    // A function-local static, built on first use; a replacement assigned through the returned
    // reference stays in effect.
    static Factory f = [](QWidget* parent) -> WebView* { return new EngineWebView(parent); };
    return f;
}

WebView* WebView::create(QWidget* parent) {
    return factory()(parent);
}

} // namespace qv
