#pragma once

#include <QString>

namespace qv {

// MD5 of the text's UTF-8 bytes as 32 lowercase hexadecimal characters; every
// check value the client and the server compare is a chain of it.
QString md5hex(const QString& text);

} // namespace qv
