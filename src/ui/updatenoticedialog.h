#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qv {

class UpdateNotice;

// TForm6: tells of a newer client and offers to download it.
class UpdateNoticeDialog : public QDialog {
    Q_OBJECT
public:
    UpdateNoticeDialog(UpdateNotice& notice, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void draw();
    void follow();

    UpdateNotice& notice_;
    QLabel* sLabel1_;
    QPushButton* sButton1_;
    QPushButton* sButton2_;
};

} // namespace qv
