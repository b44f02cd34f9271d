/*
 * Decides at start-up whether Qt Quick should use its software renderer: it makes a throwaway
 * OpenGL context on an offscreen surface and matches the lower-cased GL_RENDERER string against
 * known software rasteriser names.
 */
#include "ui/scenerenderer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>

namespace qv {

bool SceneRenderer::isSoftwareRenderer(const QByteArray& glRenderer) {
    // Lower-casing makes the match case-insensitive, so a string containing "LLVMpipe" still
    // matches "llvmpipe".
    const QByteArray name = glRenderer.toLower();
    for (const char* software : {"llvmpipe", "softpipe", "software rasterizer", "swrast"}) {
        if (name.contains(software))
            return true;
    }
    return false;
}

void SceneRenderer::chooseForThisDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        return;
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return; // no OpenGL at all: Qt Quick picks its own fallback
    const auto* renderer =
        reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const bool software = renderer != nullptr && isSoftwareRenderer(QByteArray(renderer));
    // The context is released before any choice is made; a null renderer string leaves Qt Quick's
    // default in place.
    context.doneCurrent();
    if (software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace qv
