/*
 * Generates image series on disk and synthetic volumes in memory, and wires a viewer window to its
 * own state and renderer. A signal spy on the window collects the rendered viewports, which tests
 * take in batches. Orientation and display mode are written straight to the state, without going
 * through the window.
 */
#include "support/ViewerHarness.h"

#include <QDir>
#include <QToolButton>

#include "support/ImageFixtures.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"

namespace qv::test {

QStringList writeSeries(const QString& folder, int files, int width, int height, const std::string& seriesName,
                        int seriesNumber) {
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        ImageSpec spec;
        spec.series = seriesName;
        spec.seriesNumber = seriesNumber;
        spec.imageNumber = i + 1;
        spec.sopPrefix = "1.2.826.0.1.3680043.2.1125.7." + std::to_string(seriesNumber) + ".";
        spec.position = {0, 0, static_cast<double>(i)};
        spec.width = width;
        spec.height = height;
        // File numbers start at 0 and image numbers at 1: img0000.dcm holds image 1.
        const QString path = QStringLiteral("%1/img%2.dcm").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        // An empty list reports the failure; images already written stay in the folder.
        if (!writeImage(path, spec)) return {};
        paths << path;
    }
    return paths;
}

// Reads ZDIM, so the slot must have its dimensions first, for example from fillSlot: ZDIM 10 gives
// ZEND 9.
void placeGrid(VolumeData& v, float x0) {
    v.XORI = v.XEND = x0;
    v.YORI = v.YEND = 0;
    v.ZORI = 0;
    v.ZEND = static_cast<float>(v.ZDIM - 1);
    v.XYZXYZ = {};
    v.XYZXYZ[1] = 1;
    v.XYZXYZ[5] = 1;
}

VolumeData& fillSlot(ViewerState& state, int k, int X, int Y, int Z, const std::function<int(int, int, int)>& value,
                     int T, const std::string& modality) {
    VolumeData& v = state.VISUALVOL[k];
    v.XDIM = X;
    v.YDIM = Y;
    v.ZDIM = Z;
    v.TDIM = T;
    v.XMM = v.YMM = v.ZMM = 1;
    v.ORIGORIENT = SliceOrientation::Transversal;
    v.SLICEORIENT = SliceOrientation::Transversal;
    v.MODALITY = modality;
    v.CENTERWIDTH = 100;
    v.WINDOWWIDTH = 200;
    // All time frames share the first index: Z = 3 and T = 2 give s from 0 to 5, and value() is
    // asked for each of them.
    v.DATA.allocate(Z * T, Y, X);
    for (int s = 0; s < Z * T; ++s)
        for (int y = 0; y < Y; ++y)
            for (int x = 0; x < X; ++x) v.DATA(s, y, x) = static_cast<int16_t>(value(s, y, x));
    v.LOADEDSTATE = true;
    state.LOWDISPTHR[k] = -1000;
    return v;
}

// The order matters: the application must exist before any widget, and the window takes references
// to the state, renderer and factory. The spy comes last, so renders during the window's
// construction are not recorded. Members are destroyed in reverse order, so the window goes before
// what it refers to.
ViewerHarness::ViewerHarness(std::unique_ptr<GpuViewFactory> views) : gpu(std::move(views)) {
    ensureApplication();
    renderer = std::make_unique<SliceRenderer>(*state, QV_APP_DIR);
    viewer = std::make_unique<VisualFrm>(*state, *renderer, prompter, *gpu, install.app, install.home);
    renders = std::make_unique<QSignalSpy>(viewer.get(), &VisualFrm::rendered);
}

std::vector<int> ViewerHarness::takeRenders() {
    std::vector<int> order;
    for (const QList<QVariant>& call : *renders) order.push_back(call.at(0).toInt());
    renders->clear();
    return order;
}

const QImage& ViewerHarness::picture(int k) { return panel(k).VisualImg->picture(); }

// Only the first character counts, and the cast checks nothing, so a letter without an enumerator
// reaches the state as it is.
void ViewerHarness::setOrientation(int k, const char* letter) {
    state->setOrientation(k, static_cast<ViewportOrientation>(letter[0]));
}

void ViewerHarness::setDisplayMode(int k, const char* letter) {
    state->setDisplayMode(k, static_cast<DisplayMode>(letter[0]));
}

}  // namespace qv::test
