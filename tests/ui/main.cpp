#include "ui/webview.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Offscreen there is no browser engine to start: pages are only remembered.
class AddressOnlyWebView : public qv::WebView {
public:
    using WebView::WebView;
    void navigate(const QString& url) override { url_ = url; }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qv::WebView::factory() = [](QWidget* parent) -> qv::WebView* {
        return new AddressOnlyWebView(parent);
    };
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
