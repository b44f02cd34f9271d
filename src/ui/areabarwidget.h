#pragma once

#include <QScrollArea>
#include <QStringList>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace qv {

class Catalogue;

// The area bar sb: a vertical column of titles, one per area, the current
// one bold. A click goes to the catalogue's areaclick.
class AreaBarWidget : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int titleHeight = 30;

    explicit AreaBarWidget(Catalogue& catalogue, QWidget* parent = nullptr);

    // For tests and the main window's first show.
    QPushButton* title(int index) const;
    int count() const { return int(titles_.size()); }

private:
    void refresh();

    Catalogue& catalogue_;
    QWidget* column_;
    QVBoxLayout* layout_;
    QStringList shown_;
    std::vector<QPushButton*> titles_;
};

} // namespace qv
