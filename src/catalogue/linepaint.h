#pragma once

#include <QString>
#include <optional>

namespace qv {

// A colour as plain red, green and blue, so that painting decisions stay
// outside the widget layer.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// How one cell of the line tree is painted.
struct CellPaint {
    std::optional<Rgb> fill; // none: the cell keeps the view's background
    bool boldBlue = false;   // the focused row's text
    friend bool operator==(const CellPaint&, const CellPaint&) = default;
};

inline constexpr Rgb focusFill{100, 200, 255};
inline constexpr Rgb failedFill{164, 162, 165};

// The fill of a row by its delay text: measured delays in four bands (0-200,
// 201-250, 251-300, 301 and above, each closed at both ends), "NA" and
// negative numbers leave the focus fill (if any), and any other text (a
// failed probe) is grey.
CellPaint linepaint(const QString& delay, bool focused);

} // namespace qv
