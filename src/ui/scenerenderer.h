#pragma once

#include <QByteArray>

namespace qv {

// How the window's web views are composed. They are drawn through Qt Quick,
// which by default composes with OpenGL; where OpenGL is itself done in
// software (Mesa's llvmpipe under Xvfb or in a virtual machine without a
// GPU), Qt Quick's own software renderer paints the same frames in a third
// of the time and keeps the window thread from stalling on repaints. A
// desktop with a GPU keeps OpenGL.
class SceneRenderer {
public:
    // Whether an OpenGL renderer string names a software rasteriser.
    static bool isSoftwareRenderer(const QByteArray& glRenderer);

    // Asks the display for its OpenGL renderer and picks Qt Quick's
    // software renderer when it is a software one. Call after the
    // application object exists and before the first window; a choice the
    // user made through QT_QUICK_BACKEND stands.
    static void chooseForThisDisplay();
};

} // namespace qv
