#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

// A reply body as text in the server's code page (any name the text codec
// library knows, e.g. "GBK"). When the code page is unknown the body is read
// as UTF-8 if it is valid UTF-8, else byte for byte as Latin-1, so a wrong
// setting never loses the ASCII words the protocol compares.
QString replytext(const QByteArray& body, const QString& codepage);

} // namespace qv
