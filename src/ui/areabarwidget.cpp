/*
 * Fills a scroll area with a vertical column of flat, unfocusable buttons, one per title in the
 * catalogue's area bar model. The buttons are rebuilt only when the title list differs from the
 * one last shown. Each redraw then bolds the title at the model's highlight index, and a click
 * calls areaclick with the button's index.
 */
#include "ui/areabarwidget.h"

#include "catalogue/catalogue.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

AreaBarWidget::AreaBarWidget(Catalogue& catalogue, QWidget* parent)
    : QScrollArea(parent), catalogue_(catalogue), column_(new QWidget(this)),
      layout_(new QVBoxLayout(column_)) {
    setObjectName(QStringLiteral("sb"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Buttons are inserted at index i, before this stretch, which keeps them packed at the top.
    layout_->addStretch(1);
    setWidget(column_);
    connect(&catalogue_.signal, &ModelSignal::changed, this, [this] { refresh(); });
    refresh();
}

QPushButton* AreaBarWidget::title(int index) const {
    return index >= 0 && index < count() ? titles_[std::size_t(index)] : nullptr;
}

void AreaBarWidget::refresh() {
    const AreaBarModel& model = catalogue_.sb;
    setToolTip(model.hint);
    // Rebuilding only on a changed title list keeps the existing buttons across catalogue changes
    // that leave the titles alone.
    if (model.titles != shown_) {
        for (QPushButton* button : titles_)
            delete button;
        titles_.clear();
        for (int i = 0; i < model.titles.size(); ++i) {
            auto* button = new QPushButton(model.titles[i], column_);
            button->setFixedHeight(titleHeight);
            button->setFlat(true);
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QPushButton::clicked, this, [this, i] { catalogue_.areaclick(i); });
            layout_->insertWidget(i, button);
            titles_.push_back(button);
        }
        shown_ = model.titles;
    }
    for (int i = 0; i < count(); ++i) {
        QFont font = titles_[std::size_t(i)]->font();
        // A highlight of -1, or one past the end, leaves every title plain.
        font.setBold(i == model.highlight);
        titles_[std::size_t(i)]->setFont(font);
    }
}

} // namespace qv
