#pragma once
// The GL tests' ground: an X display with Mesa and an OpenGL 3.3 core context, a view of a
// given size showing a volume made in the test, and the view's picture read back.
#include <QImage>

#include <memory>
#include <optional>
#include <string>

#include "gpu/GpuView.h"
#include "gpu/core/NiftiVolume.h"
#include "viewer/core/state/ViewerState.h"

// The one way a GL test skips: first in its body, it skips the test, saying why, where GL
// cannot be tested (no display, no 3.3 core context); the first call makes the application.
#define QV_REQUIRE_GL()                                                                           \
    do {                                                                                          \
        if (const auto why = ::qv::gpu::testing::detail::glUnavailable()) GTEST_SKIP() << *why; \
    } while (false)

namespace qv::gpu::testing {

namespace detail {
// Why GL cannot be tested here, or nothing: for QV_REQUIRE_GL only.
std::optional<std::string> glUnavailable();
}  // namespace detail

// One viewport's state, its prepared volume and its 3D view, shown at a size in pixels.
struct GlScene {
    ViewerState state;
    std::unique_ptr<TNIfTI> volume;
    std::unique_ptr<GpuView> view;

    // Made hidden: what is set before start() is in force at the first paint.
    GlScene(int width, int height);
    ~GlScene();
    // Shows the view, which paints it for the first time.
    void start();
    // Viewport 0's slot prepared through its grey table at full opacity, window 0..255, so a
    // voxel v in 0..255 becomes the texel (v, v, v, v).
    void prepareGrey(bool fastDisplay = false);
    // Viewport 0's slot at its time trackbar's frame, windowed low..high with its colour table
    // and opacity, as the viewer prepares it.
    void prepare(float low, float high);
    // A paint of the view, then its picture.
    QImage paint();
};

}  // namespace qv::gpu::testing
