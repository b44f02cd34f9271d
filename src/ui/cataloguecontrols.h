#pragma once

#include <QObject>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class Catalogue;
class LatencyTest;

// Binds the main window's catalogue controls to their models: each control
// draws its model and forwards what the user does to the procedure of the
// same name. Any of the widgets may be null.
class CatalogueControls : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QComboBox* IPAddrTxt = nullptr;
        QLineEdit* linenametxt = nullptr;
        QPushButton* linenamesearch = nullptr;
        QPushButton* cesu = nullptr;
        QPushButton* btn_speed = nullptr;
        QLabel* linelabel = nullptr;
        QLabel* lbl_info = nullptr;
    };

    CatalogueControls(Catalogue& catalogue, LatencyTest& latency, Widgets widgets,
                      QObject* parent = nullptr);

private:
    void drawcatalogue();
    void drawlatency();

    Catalogue& catalogue_;
    LatencyTest& latency_;
    Widgets w_;
};

} // namespace qv
