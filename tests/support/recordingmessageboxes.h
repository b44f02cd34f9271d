#pragma once

#include "core/messageboxes.h"

#include <QList>

namespace qv::test {

// Records every box a procedure shows and answers with the queued answers
// (Ok / the first button when none is queued).
class RecordingMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    Answer show(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;

    QList<Shown> shown;
    QList<Answer> answers;
};

} // namespace qv::test
