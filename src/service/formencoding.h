#pragma once

#include "core/httptransport.h"

#include <QByteArray>
#include <QString>

namespace qv {

// A form value as the management server reads it: printable ASCII passes
// unchanged except "*#%<> []" and the form's own separators "&", "=" and
// "+"; those and every other character become "%XX" of each UTF-8 byte
// (uppercase hex).
QByteArray formencode(const QString& value);

// The body of a form POST: "name=value" lines in their order, joined with
// "&", each value encoded with formencode. Names are the program's own
// ASCII identifiers and go as they are.
QByteArray formbody(const FormRequest& form);

// A query value taken from user input: letters, digits and "-._~" pass
// unchanged, everything else becomes "%XX" of each UTF-8 byte.
QString queryencode(const QString& value);

} // namespace qv
