/*
 * Presents an UpdateNotice as a small fixed-size dialog. On each show, FormShow lets the notice
 * prepare its texts before draw paints them. Each button forwards to the notice, and follow then
 * closes the dialog if the notice asked for it.
 */
#include "ui/updatenoticedialog.h"

#include "core/updatenotice.h"

#include <QLabel>
#include <QPushButton>

namespace qv {

UpdateNoticeDialog::UpdateNoticeDialog(UpdateNotice& notice, QWidget* parent)
    : QDialog(parent), notice_(notice), sLabel1_(new QLabel(this)),
      sButton1_(new QPushButton(this)), sButton2_(new QPushButton(this)) {
    setObjectName(QStringLiteral("TForm6"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(379, 94);
    sLabel1_->setObjectName(QStringLiteral("sLabel1"));
    sLabel1_->setGeometry(8, 6, 363, 44);
    sLabel1_->setWordWrap(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    sLabel1_->setFont(font);
    sButton1_->setObjectName(QStringLiteral("sButton1"));
    sButton1_->setGeometry(70, 58, 100, 28);
    sButton2_->setObjectName(QStringLiteral("sButton2"));
    sButton2_->setGeometry(209, 58, 100, 28);
    connect(sButton1_, &QPushButton::clicked, this, [this] {
        notice_.sButton1Click();
        follow();
    });
    connect(sButton2_, &QPushButton::clicked, this, [this] {
        notice_.sButton2Click();
        follow();
    });
}

// FormShow runs before draw so that the first paint has the notice's current texts.
void UpdateNoticeDialog::showEvent(QShowEvent* event) {
    notice_.FormShow();
    draw();
    QDialog::showEvent(event);
}

void UpdateNoticeDialog::draw() {
    setWindowTitle(notice_.caption);
    sLabel1_->setText(notice_.sLabel1.text);
    // Uses the low 24 bits as six hex digits; any alpha byte is dropped.
    sLabel1_->setStyleSheet(QStringLiteral("color: #%1")
                                .arg(notice_.sLabel1.colour & 0xffffff, 6, 16, QLatin1Char('0')));
    sButton1_->setText(notice_.sButton1.caption);
    sButton2_->setText(notice_.sButton2.caption);
}

void UpdateNoticeDialog::follow() {
    // Accept is the only way the buttons close the dialog; a click that leaves closeRequested
    // false keeps it open.
    if (notice_.closeRequested)
        accept();
}

} // namespace qv
