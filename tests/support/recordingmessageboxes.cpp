/*
 * Records each box shown and answers with the next queued answer, falling back to Yes for a Yes/No
 * box and Ok for any other.
 */
#include "support/recordingmessageboxes.h"

namespace qv::test {

MessageBoxes::Answer RecordingMessageBoxes::show(const QString& text, const QString& caption,
                                                 Icon icon, Buttons buttons) {
    shown.append(Shown{text, caption, icon, buttons});
    if (!answers.isEmpty())
        return answers.takeFirst();
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

} // namespace qv::test
