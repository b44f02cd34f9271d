#pragma once

#include <QTreeView>
#include <functional>

namespace qv {

class Catalogue;
class LatencyTest;
class LineMenu;

// The line tree vt1: draws the catalogue's tree model (columns 200, 80 and
// 75 pixels, rows 20, header 22, grid lines and sort glyph) and forwards
// focus, clicks, header clicks, Enter and the pop-up menu. The model sorts;
// the view never does.
class LineTreeView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int headerHeight = 22;

    // connectline: the connect procedure (Enter and the menu's connect item).
    LineTreeView(Catalogue& catalogue, LatencyTest& latency, std::function<void()> connectline,
                 QWidget* parent = nullptr);

    LineMenu* linemenu() const { return menu_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void showsort();

    Catalogue& catalogue_;
    std::function<void()> connectline_;
    LineMenu* menu_;
    bool following_ = false;
};

} // namespace qv
