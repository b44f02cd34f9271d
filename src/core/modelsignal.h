#pragma once

#include <QObject>

namespace qv {

// Tells the window layer that a model changed and should be drawn again.
class ModelSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void touch() { emit changed(); }

signals:
    void changed();
};

} // namespace qv
