#pragma once

#include <QString>

namespace qv {

// The tray icon as the procedures use it: balloon notices, its hint, and
// minimising the application into it.
class Tray {
public:
    enum class Icon { None, Information, Warning, Error };

    virtual ~Tray() = default;
    virtual void showBalloon(const QString& title, const QString& text, Icon icon,
                             int timeoutMs) = 0;
    virtual void setHint(const QString& hint) = 0;
    virtual void minimiseToTray() = 0;
    // Animated while a dial is in progress.
    virtual void setAnimated(bool animated) = 0;
};

} // namespace qv
