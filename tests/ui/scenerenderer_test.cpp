/*
 * Checks SceneRenderer::isSoftwareRenderer against renderer strings: the known software
 * rasterisers count as software, while hardware driver strings do not, even when they mention LLVM
 * or Mesa, and the empty string does not either.
 */
#include "ui/scenerenderer.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(SceneRenderer, SoftwareRasterisersAreKnownByTheirRendererString) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"SVGA3D; build: RELEASE;  LLVM;", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        EXPECT_EQ(SceneRenderer::isSoftwareRenderer(c.renderer), c.software);
    }
}
