#pragma once

#include <QList>
#include <QString>

namespace qv {

class Config;

// The block widths and the dropped count of the server's scrambling. They
// are agreed with the management server; the defaults are the service's.
struct DecodingKeys {
    QList<int> lineWidths{3, 5, 4};
    QList<int> passWidthsBefore{2, 6};
    int passDropped = 3;
    QList<int> passWidthsAfter{5, 3};

    static DecodingKeys fromConfig(const Config& config);
};

// Standard Base64 decoding that never fails: each byte becomes the
// character with the same code, a lone trailing character is ignored, and a
// character outside the alphabet counts as -1.
QString base64totext(const QString& text);

// Exchanges the first two blocks of width characters (a block may be short
// or empty when the text is).
QString swapblocks(const QString& text, int width);

// The line list's server address field.
QString decodeline(const QString& text, const DecodingKeys& keys = {});

// The link password field of the pre-connect check.
QString decodepass(const QString& text, const DecodingKeys& keys = {});

} // namespace qv
