#pragma once

#include <QString>

namespace qv {

// The port through which procedures ask a person something. The window
// layer shows a real box; tests record the calls and answer them.
class MessageBoxes {
public:
    enum class Icon { None, Information, Warning, Question, Error };
    enum class Buttons { Ok, YesNo, OkCancel };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~MessageBoxes() = default;
    virtual Answer show(const QString& text, const QString& caption, Icon icon,
                        Buttons buttons = Buttons::Ok) = 0;
};

} // namespace qv
