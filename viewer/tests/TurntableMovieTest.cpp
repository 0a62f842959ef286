// Turntable movies of a viewport's 3D view on a real X server with Mesa: one frame a degree,
// encoded by the real ffmpeg, and the camera put back.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <filesystem>

#include "gpu/GpuVolume.h"
#include "support/GlTestSupport.h"
#include "support/ManagerTestSupport.h"
#include "support/MovieProbe.h"
#include "support/SaveChooser.h"
#include "support/ViewerHarness.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/VolumeTools.h"

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

namespace {

// Both sweeps run in turn on one viewer and one output path, so the second pass also shows that
// the first left the camera and the file usable.
TEST(TurntableMovieTest, YawAndPitchSweepsFilmADegreeAFrameAndPutTheCameraBack) {
    QV_REQUIRE_GL();
    ViewerHarness h(std::make_unique<CoreProfileViewFactory>());
    VisualFrm& viewer = *h.viewer;
    QDir().mkpath(h.install.app + QStringLiteral("bin"));
    // The bin folder has to exist by now, since create_symlink makes no parent folders and throws
    // when the link cannot be made.
    fs::create_symlink(fs::path(QV_APP_BIN_DIR) / "ffmpeg", (h.install.app + QStringLiteral("bin/ffmpeg")).toStdString());
    QTemporaryDir user;
    SaveChooser chooser;
    chooser.answer = user.path() + QStringLiteral("/turn.mp4");
    VolumeTools& tools = viewer.volumeTools();
    tools.setFileChooser(&chooser);
    viewer.setWindowState(Qt::WindowNoState);
    viewer.show();

    // Voxel values run from 0 to 45 (15 + 15 + 15), so the remainder by 100 never wraps in this
    // volume.
    fillSlot(*h.state, 0, 16, 16, 16, [](int s, int y, int x) { return (s + y + x) % 100; });
    ViewportPanel& panel = viewer.viewport(0);
    panel.VisualImg->hide();
    // As the 3D modes show it: the panel and its view.
    panel.VRPanel->show();
    viewer.VIEWGPU(0)->show();
    panel.VRPanel->resize(64, 48);
    viewer.VIEWGPU(0)->resize(64, 48);
    panel.setBevelColour(kBevelBlue);
    ASSERT_NE(viewer.VOL(0), nullptr);
    gpu::TGPUVolume& camera = *viewer.VOL(0);
    // Neither angle is zero, so a camera merely reset to 0 after filming would fail the checks
    // below.
    camera.setAzimuth(70);
    camera.setElevation(30);

    const struct {
        const char* item;
        // One sweep gives 359 frames, one short of a full circle's 360 degrees; the combined item
        // gives 2 x 359 = 718.
        int frames;
    } cases[] = {{"yawmovietoolmn", 359}, {"yawpitchmovietoolmn", 718}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        tools.item(QLatin1String(c.item))->trigger();
        // Cleared after the trigger, so the count below covers only what DOTOOLTASK reports.
        h.prompter.messages.clear();
        tools.DOTOOLTASK();
        ASSERT_EQ(h.prompter.messages.size(), 1);
        EXPECT_EQ(h.prompter.messages[0], QStringLiteral("3D Animated file: ") + user.path() +
                                            QStringLiteral("/turn successfully generated."));
        const MovieFacts facts = probeMovie((user.path() + QStringLiteral("/turn.mp4")).toStdString());
        EXPECT_EQ(facts.codec, "h264");
        EXPECT_EQ(facts.frames, c.frames);
        EXPECT_EQ(camera.AZIMUTH(), 70);
        EXPECT_EQ(camera.ELEVATION(), 30);
    }

    // A viewport showing its 2D image is not turned.
    panel.VRPanel->hide();
    panel.VisualImg->show();
    h.prompter.messages.clear();
    // No item is triggered again, so this run relies on the choice made in the last loop pass.
    // Comparing the whole list also rules out a success message beside the refusal.
    tools.DOTOOLTASK();
    EXPECT_EQ(h.prompter.messages,
              QStringList{QStringLiteral("Enable the VR rendering mode to perform the filming process!")});
}

}  // namespace
