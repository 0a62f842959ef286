// The viewer's 3D side on a real X server with Mesa: the eight views with their renderers and
// the resource folder's ray caster, a series opened into a viewport and its prepared GPU copy
// drawn, and the copy rebuilt after its voxels changed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSlider>

#include "gpu/GlUtilities.h"
#include "gpu/GpuView.h"
#include "gpu/core/ResourceFolder.h"
#include "support/GlTestSupport.h"
#include "support/ManagerTestSupport.h"
#include "support/ViewerHarness.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"

using namespace qv;
using namespace qv::test;

namespace {

// A viewer whose GPU views are the program's own.
struct GlViewer {
    TempInstall install;
    ScriptedPrompter prompter;
    std::unique_ptr<ViewerState> state = std::make_unique<ViewerState>();
    ViewportControls controls;
    AsStoredSliceState shared;
    SliceRenderer renderer{*state, controls, shared, QV_APP_DIR};
    CoreProfileViewFactory factory;
    VisualFrm viewer{*state, controls, renderer, prompter, factory, install.app, install.home};

    // Viewport k's 3D view shown in its panel, painted once, and its picture.
    QImage paint3D(int k) {
        ViewportPanel& p = viewer.viewport(k);
        p.VisualImg->hide();
        p.VRPanel->show();
        QWidget* view = viewer.VIEWGPU(k);
        view->show();
        auto* surface = static_cast<QOpenGLWidget*>(view);
        QSignalSpy painted(surface, &QOpenGLWidget::frameSwapped);
        view->update();
        EXPECT_TRUE(painted.wait(10000)) << "the view did not paint";
        return gpu::SCREENSHOT(*surface);
    }
};

// Pixels that are not black inside the middle half of a picture (the orientation cube sits in
// a corner, outside it).
int litPixelsInTheMiddle(const QImage& picture) {
    int lit = 0;
    for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y)
        for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x)
            if ((picture.pixel(x, y) & 0xFFFFFF) != 0) ++lit;
    return lit;
}

TEST(ViewerGpuTest, EachViewHasItsRendererWithTheResourceFoldersRayCaster) {
    QV_REQUIRE_GL();
    GlViewer g;
    ASSERT_TRUE(g.viewer.openGlAvailable());
    EXPECT_EQ(g.state->SHADERPATH, gpu::RESOURCEDIR());
    EXPECT_EQ(g.state->SHADERNAME, gpu::RESOURCEDIR() + "/Render.glsl");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(g.state->SHADERNAME)));
    // The file compiles and links: nothing was reported.
    EXPECT_TRUE(g.prompter.messages.isEmpty()) << g.prompter.messages.join('\n').toStdString();
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(g.viewer.VOL(k), nullptr);
        EXPECT_EQ(&dynamic_cast<gpu::GpuView&>(*g.viewer.VIEWGPU(k)).VOL(), g.viewer.VOL(k));
        EXPECT_FALSE(g.viewer.VIEWGPU(k)->isVisibleTo(&g.viewer));
    }

    // A shader the GL refuses is told to the user in the GL's words.
    const QString broken = g.install.app + QStringLiteral("Broken.glsl");
    g.install.writeFile(broken, {QStringLiteral("//frag"), QStringLiteral("#version 330 core"),
                                 QStringLiteral("out vec4 c;"), QStringLiteral("void main() { c = undeclaredColour; }")});
    g.viewer.VOL(2)->SETSHADER(broken.toStdString());
    ASSERT_EQ(g.prompter.messages.size(), 1);
    EXPECT_TRUE(g.prompter.messages[0].contains(QStringLiteral("undeclaredColour"))) << g.prompter.messages[0].toStdString();
}

TEST(ViewerGpuTest, AnOpenedSeriesIsPreparedDrawnAndRebuiltAfterItsVoxelsChange) {
    QV_REQUIRE_GL();
    GlViewer g;
    const QStringList files = writeSeries(g.install.home + QStringLiteral("series"), 12, 16, 16);
    ASSERT_EQ(files.size(), 12);
    g.viewer.openSeries(files);
    ASSERT_TRUE(g.state->VISUALVOL[0].LOADEDSTATE);

    gpu::TNIfTI& volume = g.viewer.NIFTIVOL()[0];
    EXPECT_EQ(volume.DIM().X, 16);
    EXPECT_EQ(volume.DIM().Y, 16);
    EXPECT_EQ(volume.DIM().Z, 12);
    EXPECT_EQ(volume.VOLRGBA().size(), 16u * 16u * 12u);
    EXPECT_LT(volume.DISPLAYMIN(), volume.DISPLAYMAX());
    EXPECT_EQ(g.state->VRDISPMIN[0], volume.DISPLAYMIN());
    EXPECT_EQ(g.state->VRDISPMAX[0], volume.DISPLAYMAX());
    EXPECT_EQ(g.state->BKVRDISPMIN[0], volume.DISPLAYMIN());
    EXPECT_EQ(g.state->BKVRDISPMAX[0], volume.DISPLAYMAX());

    // The opacity trackbar starts at 0 (all transparent); the controls record follows it.
    g.viewer.viewport(0).VPOpac->setValue(255);
    ASSERT_EQ(g.controls.VPOpac[0], 255);
    g.viewer.NIFTIVOL().rebuild(0);
    const QImage shown = g.paint3D(0);
    EXPECT_TRUE(volume.VOLRGBA().empty()) << "the paint uploads the rebuilt volume";
    EXPECT_GT(litPixelsInTheMiddle(shown), 0);

    // Every voxel below the 3D window: the rebuilt volume is transparent.
    VolumeData& slot = g.state->VISUALVOL[0];
    for (int32_t s = 0; s < slot.ZDIM * slot.TDIM; ++s)
        for (int32_t y = 0; y < slot.YDIM; ++y)
            for (int32_t x = 0; x < slot.XDIM; ++x) slot.DATA(s, y, x) = -32768;
    g.viewer.NIFTIVOL().rebuild(0);
    EXPECT_EQ(litPixelsInTheMiddle(g.paint3D(0)), 0);
}

}  // namespace
