#pragma once
// A viewer window with its own viewer state, controls record and renderer, a scripted prompter
// and a temporary install; its GPU surfaces are plain widgets unless the test hands it another
// factory (the program's own, for the tests on a real X server). Helpers for generated DICOM
// series and synthetic volume slots.
#include <QImage>
#include <QSignalSpy>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "viewer/render/SliceRenderer.h"
#include "support/ManagerTestSupport.h"
#include "viewer/GpuViewFactory.h"
#include "viewer/VisualFrm.h"

namespace qv::test {

// Writes `files` CT images of width x height into folder (created), image numbers 1.., one
// millimetre apart; returns their paths in that order.
QStringList writeSeries(const QString& folder, int files, int width = 8, int height = 8,
                        const std::string& seriesName = "T1", int seriesNumber = 1);

// Fills slot k with an X x Y x Z x T volume whose voxel (s, y, x) is value(s, y, x).
VolumeData& fillSlot(ViewerState& state, int k, int X, int Y, int Z, const std::function<int(int, int, int)>& value,
                     int T = 1, const std::string& modality = "CT");

// Places slot v on a transversal grid of 1 mm voxels whose first voxel lies at (x0, 0, 0), so
// that two such slots fuse rigidly.
void placeGrid(VolumeData& v, float x0 = 0);

struct ViewerHarness {
    TempInstall install;
    ScriptedPrompter prompter;
    std::unique_ptr<ViewerState> state = std::make_unique<ViewerState>();
    // The main window's preview record, which the viewer's renders do not touch.
    AsStoredSliceState shared;
    std::unique_ptr<SliceRenderer> renderer;
    std::unique_ptr<GpuViewFactory> gpu;
    std::unique_ptr<VisualFrm> viewer;
    std::unique_ptr<QSignalSpy> renders;

    explicit ViewerHarness(std::unique_ptr<GpuViewFactory> views = std::make_unique<StubGpuViewFactory>());
    // The viewports rendered since the last call, in order (0..7).
    std::vector<int> takeRenders();
    ViewportPanel& panel(int k) { return viewer->viewport(k); }
    const QImage& picture(int k);
    // Viewport k's orientation, display mode and panel tool in the state, as the menus set them;
    // a letter that is no code stands for a record that holds none.
    void setOrientation(int k, const char* letter);
    void setDisplayMode(int k, const char* letter);
    void setTool(int k, char letter) { state->setTool(k, letter); }
};

}  // namespace qv::test
