// The viewer's GPU surfaces on a real X server with Mesa: one hidden OpenGL 3.3 core surface
// per viewport, each with a context of its own; a probe that fails ends the start-up with the
// message and a failure status.
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QOpenGLWidget>

#include "app/ManagerApplication.h"
#include "support/GlTestSupport.h"
#include "support/ManagerTestSupport.h"
#include "support/ViewerHarness.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

// The real probe over surfaces that have no OpenGL context to offer.
struct SurfacesWithoutGl : CoreProfileViewFactory {
    QWidget* makeView(int, QWidget* panel, const ViewerState&, gpu::TNIfTI&) override { return new QWidget(panel); }
};

TEST(GpuSurfacesTest, EightHiddenSurfacesWithCoreContexts) {
    QV_REQUIRE_GL();
    ViewerHarness h(std::make_unique<CoreProfileViewFactory>());
    VisualFrm& viewer = *h.viewer;
    ASSERT_TRUE(viewer.openGlAvailable()) << h.prompter.messages.join('\n').toStdString();
    EXPECT_TRUE(h.prompter.messages.isEmpty());
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        auto* view = qobject_cast<QOpenGLWidget*>(viewer.VIEWGPU(k));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->objectName(), QStringLiteral("VIEWGPU%1").arg(k + 1));
        EXPECT_EQ(view->parentWidget(), viewer.viewport(k).VRPanel);
        EXPECT_FALSE(view->isVisibleTo(&viewer));
        // The probe drew none of them: each makes its context in the shown window.
        EXPECT_FALSE(view->isValid());
    }
    viewer.show();
    QOpenGLContext* previous = nullptr;
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        auto* view = qobject_cast<QOpenGLWidget*>(viewer.VIEWGPU(k));
        viewer.viewport(k).VRPanel->show();
        view->show();
        view->grabFramebuffer();
        ASSERT_NE(view->context(), nullptr);
        const QSurfaceFormat format = view->context()->format();
        EXPECT_GE(format.version(), qMakePair(3, 3));
        EXPECT_EQ(format.profile(), QSurfaceFormat::CoreProfile);
        EXPECT_NE(view->context(), previous);
        previous = view->context();
    }
}

TEST(GpuSurfacesTest, AFailingProbeShowsTheMessageAndTheStartUpFails) {
    QV_REQUIRE_GL();
    TempInstall install;
    ScriptedPrompter prompter;
    SurfacesWithoutGl noCoreProfile;
    ManagerApplication windows(install.app, install.home, prompter, &noCoreProfile);
    EXPECT_EQ(prompter.messages.filter(QStringLiteral("Unable to load OpenGL 3.3 Core")).size(), 1);
    EXPECT_NE(windows.startUpExitCode(), 0);
}

}  // namespace
