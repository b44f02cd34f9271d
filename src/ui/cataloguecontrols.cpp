/*
 * Binds optional main-window widgets to the Catalogue and LatencyTest models. Each user action
 * calls the model procedure of the same name. Each model's changed signal redraws only that
 * model's widgets. Every widget may be null and is then skipped, both when connecting and when
 * drawing. drawbutton and drawlabel copy a button's or a label's state onto its widget.
 */
#include "ui/cataloguecontrols.h"

#include "catalogue/catalogue.h"
#include "catalogue/latencytest.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace qv {

namespace {

void drawbutton(QPushButton* button, const ButtonState& state) {
    if (!button)
        return;
    button->setText(state.caption);
    button->setEnabled(state.enabled);
    button->setVisible(state.visible);
}

void drawlabel(QLabel* label, const LabelState& state) {
    if (!label)
        return;
    label->setText(state.text);
    label->setVisible(state.visible);
    QPalette palette = label->palette();
    // The label's text colour comes from the state's colour, read as an ARGB value.
    palette.setColor(QPalette::WindowText, QColor::fromRgba(state.colour));
    label->setPalette(palette);
}

} // namespace

CatalogueControls::CatalogueControls(Catalogue& catalogue, LatencyTest& latency, Widgets widgets,
                                     QObject* parent)
    : QObject(parent), catalogue_(catalogue), latency_(latency), w_(widgets) {
    if (w_.IPAddrTxt) {
        w_.IPAddrTxt->setObjectName(QStringLiteral("IPAddrTxt"));
        w_.IPAddrTxt->setEditable(false);
        // activated fires only for a user's choice, not for setCurrentIndex, so drawing never
        // calls IPAddrTxtChange.
        connect(w_.IPAddrTxt, &QComboBox::activated, this,
                [this](int index) { catalogue_.IPAddrTxtChange(index); });
    }
    if (w_.linenametxt) {
        connect(w_.linenametxt, &QLineEdit::textEdited, this,
                [this](const QString& text) { catalogue_.linenametxtChange(text); });
        connect(w_.linenametxt, &QLineEdit::returnPressed, this,
                [this] { catalogue_.linenametxtKeyPress(QChar(13)); });
    }
    if (w_.linenamesearch)
        connect(w_.linenamesearch, &QPushButton::clicked, this,
                [this] { catalogue_.linenamesearchClick(); });
    if (w_.cesu)
        connect(w_.cesu, &QPushButton::clicked, this, [this] { latency_.cesuClick(); });
    if (w_.btn_speed)
        connect(w_.btn_speed, &QPushButton::clicked, this, [this] { latency_.btn_speedClick(); });
    connect(&catalogue_.signal, &ModelSignal::changed, this, [this] { drawcatalogue(); });
    connect(&latency_.signal, &ModelSignal::changed, this, [this] { drawlatency(); });
    drawcatalogue();
    drawlatency();
}

void CatalogueControls::drawcatalogue() {
    if (QComboBox* combo = w_.IPAddrTxt) {
        // The combo's signals are blocked while it is cleared, refilled and repositioned.
        const QSignalBlocker block(combo);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->itemText(i);
        // Items are replaced only when the lists differ. An index of -1 then leaves nothing
        // selected.
        if (shown != catalogue_.IPAddrTxt.items) {
            combo->clear();
            combo->addItems(catalogue_.IPAddrTxt.items);
        }
        combo->setCurrentIndex(catalogue_.IPAddrTxt.index);
        combo->setEnabled(catalogue_.IPAddrTxt.enabled);
    }
    if (QLineEdit* edit = w_.linenametxt) {
        // The text is set only when it differs, so a redraw does not move the cursor of an edit
        // being typed in.
        if (edit->text() != catalogue_.linenametxt.text)
            edit->setText(catalogue_.linenametxt.text);
        edit->setEnabled(catalogue_.linenametxt.enabled);
    }
    drawbutton(w_.linenamesearch, catalogue_.linenamesearch);
    drawlabel(w_.linelabel, catalogue_.linelabel);
}

void CatalogueControls::drawlatency() {
    drawbutton(w_.cesu, latency_.cesu);
    drawbutton(w_.btn_speed, latency_.btn_speed);
    drawlabel(w_.lbl_info, latency_.lbl_info);
}

} // namespace qv
