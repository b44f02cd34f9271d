#pragma once

#include <QProxyStyle>

namespace qv {

// The desktop's style with the client's tooltip timing: hints appear at
// once and the next one follows within 100 ms.
class ClientStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr, QStyleHintReturn* data = nullptr) const override;
};

} // namespace qv
