// The viewer's 3D side on a real X server with Mesa: the eight views with their renderers and
// the resource folder's ray caster, a series opened into a viewport and its prepared GPU copy
// drawn, and the copy rebuilt after its voxels changed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <tuple>

#include "gpu/GlUtilities.h"
#include "gpu/GpuView.h"
#include "gpu/GpuVolume.h"
#include "gpu/core/ResourceFolder.h"
#include "support/GlTestSupport.h"
#include "support/ManagerTestSupport.h"
#include "support/ViewerHarness.h"
#include "viewer/GpuViews.h"
#include "viewer/ViewportImage.h"
#include "viewer/film/QVFilmFrm.h"
#include "support/MouseEvents.h"
#include "viewer/SeriesList.h"
#include "viewer/SeriesSource.h"
#include "viewer/SharedMenu.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportPanel.h"
#include "viewer/render/SliceColouring.h"

using namespace qv;
using namespace qv::test;

namespace {

// While set on a thread, that thread's requests for a megabyte or more fail, as when memory runs
// out: a volume's voxels, not the toolkit's small objects; other threads are served as usual.
thread_local bool refuseVolumeMemory = false;
constexpr std::size_t kVolumeBytes = std::size_t{1} << 20;

struct RefusedVolumeMemory {
    RefusedVolumeMemory() { refuseVolumeMemory = true; }
    ~RefusedVolumeMemory() { refuseVolumeMemory = false; }
    RefusedVolumeMemory(const RefusedVolumeMemory&) = delete;
    RefusedVolumeMemory& operator=(const RefusedVolumeMemory&) = delete;
};

}  // namespace

// Stands in for the library's for the whole program; memory from malloc, as the library's own
// operator delete expects.
void* operator new(std::size_t size) {
    if (refuseVolumeMemory && size >= kVolumeBytes) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

namespace {

// A viewer whose GPU views are the program's own.
struct GlViewer : ViewerHarness {
    // With the viewer window shown, as the user sees it.
    explicit GlViewer(bool shown = false) : ViewerHarness(std::make_unique<CoreProfileViewFactory>()) {
        if (shown) viewer->show();
    }

    // A right click on viewport k's mode button (k = -1: the menu opened by no button), then
    // the item chosen.
    void chooseMode(int k, const char* item) {
        auto& menu = *viewer->findChild<SharedMenu*>(QStringLiteral("MIPMINMPRMn"));
        if (k >= 0)
            emit viewer->viewport(k).VPModeBtn->customContextMenuRequested(QPoint(4, 4));
        else
            menu.setPopupComponent(nullptr);
        auto* action = menu.findChild<QAction*>(QLatin1String(item));
        if (!action)
            if (auto* submenu = menu.findChild<QMenu*>(QLatin1String(item))) action = submenu->menuAction();
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
        menu.hide();
    }

    // Viewport k's 3D view shown in its panel, painted once, and its picture.
    QImage paint3D(int k) {
        ViewportPanel& p = viewer->viewport(k);
        p.VisualImg->hide();
        p.VRPanel->show();
        QWidget* view = viewer->VIEWGPU(k);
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
    GlViewer g(true);
    ASSERT_TRUE(g.viewer->openGlAvailable());
    EXPECT_EQ(g.state->SHADERPATH, gpu::RESOURCEDIR());
    EXPECT_EQ(g.state->SHADERNAME, gpu::RESOURCEDIR() + "/Render.glsl");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(g.state->SHADERNAME)));
    // The file compiles and links: nothing was reported.
    EXPECT_TRUE(g.prompter.messages.isEmpty()) << g.prompter.messages.join('\n').toStdString();
    for (int k = 0; k < kViewports; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(g.viewer->VOL(k), nullptr);
        EXPECT_EQ(&dynamic_cast<gpu::GpuView&>(*g.viewer->VIEWGPU(k)).VOL(), g.viewer->VOL(k));
        EXPECT_FALSE(g.viewer->VIEWGPU(k)->isVisibleTo(g.viewer.get()));
    }

    // A shader the GL refuses is told to the user in the GL's words, at the view's first paint.
    const QString broken = g.install.app + QStringLiteral("Broken.glsl");
    g.install.writeFile(broken, {QStringLiteral("//frag"), QStringLiteral("#version 330 core"),
                                 QStringLiteral("out vec4 c;"), QStringLiteral("void main() { c = undeclaredColour; }")});
    g.viewer->VOL(2)->SETSHADER(broken.toStdString());
    g.paint3D(2);
    ASSERT_EQ(g.prompter.messages.size(), 1);
    EXPECT_TRUE(g.prompter.messages[0].contains(QStringLiteral("undeclaredColour"))) << g.prompter.messages[0].toStdString();
}

TEST(ViewerGpuTest, AnOpenedSeriesIsPreparedDrawnAndRebuiltAfterItsVoxelsChange) {
    QV_REQUIRE_GL();
    GlViewer g;
    const QStringList files = writeSeries(g.install.home + QStringLiteral("series"), 12, 16, 16);
    ASSERT_EQ(files.size(), 12);
    // The trackbar of the previous series stood at frame 3.
    g.viewer->viewport(0).VPTrack->setRange(1, 5);
    g.viewer->viewport(0).VPTrack->setValue(3);
    g.viewer->openSeries(files);
    ASSERT_TRUE(g.state->VISUALVOL[0].LOADEDSTATE);
    EXPECT_EQ(g.viewer->viewport(0).VPTrack->value(), 1);
    EXPECT_EQ(g.state->VPTrack[0], 1);
    EXPECT_EQ(g.state->LOWDISPTHR[0], -100);  // a CT series' start

    gpu::TNIfTI& volume = g.viewer->NIFTIVOL()[0];
    EXPECT_EQ(volume.DIM().X, 16);
    EXPECT_EQ(volume.DIM().Y, 16);
    EXPECT_EQ(volume.DIM().Z, 12);
    EXPECT_EQ(volume.VOLRGBA().size(), 16u * 16u * 12u);
    EXPECT_LT(volume.DISPLAYMIN(), volume.DISPLAYMAX());
    EXPECT_EQ(g.state->VRDISPMIN[0], volume.DISPLAYMIN());
    EXPECT_EQ(g.state->VRDISPMAX[0], volume.DISPLAYMAX());
    EXPECT_EQ(g.state->BKVRDISPMIN[0], volume.DISPLAYMIN());
    EXPECT_EQ(g.state->BKVRDISPMAX[0], volume.DISPLAYMAX());

    // Fully opaque; the controls record follows the trackbar.
    g.viewer->viewport(0).VPOpac->setValue(255);
    ASSERT_EQ(g.state->VPOpac[0], 255);
    UpdateVRMem(g.viewer->gpuViews(), *g.state, 0);
    const QImage shown = g.paint3D(0);
    EXPECT_TRUE(volume.VOLRGBA().empty()) << "the paint uploads the rebuilt volume";
    EXPECT_GT(litPixelsInTheMiddle(shown), 0);

    // Every voxel below the 3D window: the rebuilt volume is transparent.
    VolumeData& slot = g.state->VISUALVOL[0];
    for (int32_t s = 0; s < slot.ZDIM * slot.TDIM; ++s)
        for (int32_t y = 0; y < slot.YDIM; ++y)
            for (int32_t x = 0; x < slot.XDIM; ++x) slot.DATA(s, y, x) = -32768;
    UpdateVRMem(g.viewer->gpuViews(), *g.state, 0);
    EXPECT_EQ(litPixelsInTheMiddle(g.paint3D(0)), 0);
}

// Viewport k holds an X x Y x Z x T CT volume whose voxel (s, y, x) is value(s, y, x), its GPU
// copy made and its 3D window taken as the loader takes them.
void loadSlot(GlViewer& g, int k, int X, int Y, int Z, const std::function<int(int, int, int)>& value, int T = 1,
              const std::string& modality = "CT") {
    fillSlot(*g.state, k, X, Y, Z, value, T, modality);
    const GpuDisplayRange window = g.viewer->NIFTIVOL().loadGpuCopy(k);
    ViewerState& s = *g.state;
    s.VRDISPMIN[k] = s.BKVRDISPMIN[k] = window.DisplayMin;
    s.VRDISPMAX[k] = s.BKVRDISPMAX[k] = window.DisplayMax;
    s.LOWDISPTHR[k] = 0;
    g.viewer->viewport(k).VPTrack->setMaximum(T);
}

// A ball of radius 10 voxels in a 32³ volume, brighter towards its centre (up to 2000).
int ball(int z, int y, int x) {
    const double r = std::hypot(x - 15.5, y - 15.5, z % 32 - 15.5);
    return r < 10 ? static_cast<int>(2000 - 150 * r) : 0;
}

struct PresetState {
    int32_t low;
    float width, displayMin, displayMax;
    std::string table;
    int opacityMin, opacityMax, opacity;
    DisplayMode mode;
    QString caption;
    gpu::TRGBAs rgba;
    friend bool operator==(const PresetState&, const PresetState&) = default;
};

PresetState presetState(GlViewer& g, int k) {
    const ViewportPanel& p = g.viewer->viewport(k);
    const gpu::TNIfTI& volume = g.viewer->NIFTIVOL()[k];
    return {g.state->LOWDISPTHR[k], g.state->VRDISPMAX[k], volume.DISPLAYMIN(), volume.DISPLAYMAX(),
            g.state->VPLut[k], p.VPOpac->minimum(), p.VPOpac->maximum(), p.VPOpac->value(),
            g.state->DISPMODE[k], p.VPModeBtn->text(), volume.VOLRGBA()};
}

TEST(ViewerGpuTest, PresetsSwitchToTheGpuViewWithTheirWindowTableAndOpacity) {
    QV_REQUIRE_GL();
    GlViewer g(true);
    struct Case {
        const char* item;
        bool fused;
        int32_t low;
        float width;  // 0: the volume's own window
        const char* table;
    };
    const Case cases[] = {
        {"CTAVRMn", false, 100, 585, "Hot Metal"}, {"CTSBMMn", false, 15, 575, "Hot Metal"},
        {"MRAVRMn", false, 632, 1542, "GrayScale"}, {"MRAVRMn", true, 632, 1542, "Rainbow"},
        {"ResetVRMn", false, 0, 0, "GrayScale"},    {"ResetVRMn", true, 0, 0, "Rainbow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + (c.fused ? " fused" : ""));
        constexpr int k = 2;
        loadSlot(g, k, 32, 32, 32, ball);
        g.state->FUSEDVOL[k].LOADEDSTATE = false;
        if (c.fused) {
            g.state->FUSEDVOL[k] = g.state->VISUALVOL[k];
            g.state->FUSEDVOL[k].LOADEDSTATE = true;
        }
        // A saved window that the rebuilt volume's own replaces under "Regular VR".
        g.state->BKVRDISPMIN[k] = 3;
        g.state->BKVRDISPMAX[k] = 7;
        g.chooseMode(k, c.item);
        const PresetState once = presetState(g, k);
        EXPECT_EQ(once.low, c.low);
        EXPECT_EQ(once.table, c.table);
        EXPECT_EQ(g.viewer->viewport(k).VPLut->currentText().toStdString(), c.table);
        EXPECT_EQ(std::tuple(once.opacityMin, once.opacityMax, once.opacity), std::tuple(0, 255, 128));
        EXPECT_EQ(once.mode, DisplayMode::Volume);
        EXPECT_EQ(once.caption, QStringLiteral("V"));
        if (c.width > 0) {
            EXPECT_EQ(once.width, c.width);
            EXPECT_EQ(once.displayMin, static_cast<float>(c.low));
            EXPECT_EQ(once.displayMax, c.low + c.width);
        } else {
            // The rebuilt volume's own window, now also the saved one.
            gpu::ViewerGpuVolumes rebuilt(*g.state);
            rebuilt.LOADMEM(k);
            const gpu::TNIfTI& fresh = rebuilt[k];
            EXPECT_EQ(g.state->VRDISPMIN[k], fresh.DISPLAYMIN());
            EXPECT_EQ(g.state->VRDISPMAX[k], fresh.DISPLAYMAX());
            EXPECT_EQ(g.state->BKVRDISPMIN[k], fresh.DISPLAYMIN());
            EXPECT_EQ(g.state->BKVRDISPMAX[k], fresh.DISPLAYMAX());
            EXPECT_EQ(once.displayMax, fresh.DISPLAYMAX());
        }
        ViewportPanel& p = g.viewer->viewport(k);
        EXPECT_TRUE(p.VRPanel->isVisible());
        EXPECT_TRUE(g.viewer->VIEWGPU(k)->isVisible());
        EXPECT_FALSE(p.VisualImg->isVisible());
        EXPECT_FALSE(p.VimgSld->isVisible());
        EXPECT_TRUE(p.VPTrack->isEnabled());
        EXPECT_TRUE(p.VPLut->isEnabled());
        EXPECT_TRUE(p.VPOpac->isEnabled());

        g.chooseMode(k, c.item);
        EXPECT_TRUE(presetState(g, k) == once) << "a preset twice is the preset once";
    }
    // A menu that came from no viewport changes none; "VR" alone changes nothing.
    const PresetState before = presetState(g, 2);
    g.chooseMode(-1, "CTAVRMn");
    g.chooseMode(-1, "MIPVRMn");
    EXPECT_TRUE(presetState(g, 2) == before);
    g.setDisplayMode(5, "M");
    g.chooseMode(5, "VRMn");
    EXPECT_EQ(g.viewer->viewport(5).VPModeBtn->text(), QStringLiteral("M"));
    EXPECT_EQ(g.state->DISPMODE[5], DisplayMode::Mean);
}

TEST(ViewerGpuTest, MaximumProjectionOverFourTimesTheSavedWidthAsTheGlLayerDrawsIt) {
    QV_REQUIRE_GL();
    GlViewer g(true);
    constexpr int k = 4;
    loadSlot(g, k, 32, 32, 32, ball);
    g.state->BKVRDISPMAX[k] = 300;
    g.viewer->viewport(k).VPLut->setCurrentText(QStringLiteral("Blue"));
    g.chooseMode(k, "MIPVRMn");
    EXPECT_EQ(g.state->LOWDISPTHR[k], 0);
    EXPECT_EQ(g.state->VRDISPMAX[k], 300);
    EXPECT_EQ(g.viewer->NIFTIVOL()[k].DISPLAYMIN(), 0);
    EXPECT_EQ(g.viewer->NIFTIVOL()[k].DISPLAYMAX(), 1200);
    EXPECT_EQ(g.viewer->viewport(k).VPOpac->value(), 255);
    EXPECT_EQ(g.state->VPLut[k], "Blue");
    EXPECT_EQ(g.state->DISPMODE[k], DisplayMode::Volume);
    const QImage shown = g.paint3D(k);

    // The GL layer's own view of the same volume through the same file and values.
    gpu::testing::GlScene scene(shown.width(), shown.height());
    scene.state.VISUALVOL[0] = g.state->VISUALVOL[k];
    scene.state.VPLut[0] = "Blue";
    scene.prepare(0, 1200);
    scene.view->VOL().SETSHADER(gpu::RESOURCEDIR() + "/MIP.glsl");
    scene.start();
    const QImage expected = scene.paint();
    ASSERT_EQ(shown.size(), expected.size());
    EXPECT_GT(litPixelsInTheMiddle(expected), 0);
    EXPECT_TRUE(shown == expected);
}

// Mouse events as the window system delivers them to viewport k's 3D view.
struct Mouse {
    QWidget* view;
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, modifiers);
        QCoreApplication::sendEvent(view, &event);
    }
    void press(QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, at, button, button, modifiers);
    }
    void move(QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseMove, at, Qt::NoButton, held, modifiers);
    }
    void release(QPoint at, Qt::MouseButton button) { send(QEvent::MouseButtonRelease, at, button, Qt::NoButton); }
    void wheel(int delta) {
        QWheelEvent event(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &event);
    }
    // A left drag from a point by (dx, dy) in one move.
    void drag(int dx, int dy) {
        press({100, 100}, Qt::LeftButton);
        move({100 + dx, 100 + dy}, Qt::LeftButton);
        release({100 + dx, 100 + dy}, Qt::LeftButton);
    }
};

TEST(ViewerGpuTest, DragsTurnWindowAndPanTheViewAndTheWheelMovesTheCamera) {
    QV_REQUIRE_GL();
    GlViewer g(true);
    constexpr int k = 1;
    loadSlot(g, k, 32, 32, 32, ball);
    g.viewer->gpuViewports().applyPreset(VrPreset::CtAngio, k);
    Mouse mouse{g.viewer->VIEWGPU(k)};
    gpu::TGPUVolume& camera = *g.viewer->VOL(k);

    struct Turn {
        int from, dx, to;
    };
    for (const Turn t : {Turn{355, 10, 5}, Turn{0, -1, 359}, Turn{350, 10, 360}}) {
        camera.setAzimuth(t.from);
        mouse.drag(t.dx, 0);
        EXPECT_EQ(camera.AZIMUTH(), t.to) << t.from << " + " << t.dx;
    }
    const int elevation = camera.ELEVATION();
    mouse.drag(0, 1000);
    EXPECT_EQ(camera.ELEVATION(), elevation + 1000);
    // Moves without a press in the view, or after the release, turn nothing.
    camera.setAzimuth(10);
    mouse.move({150, 150}, Qt::NoButton);
    mouse.move({170, 190}, Qt::LeftButton);
    EXPECT_EQ(camera.AZIMUTH(), 10);
    EXPECT_EQ(camera.ELEVATION(), elevation + 1000);

    camera.setDistance(40);
    mouse.wheel(120);
    EXPECT_FLOAT_EQ(camera.DISTANCE(), 40);
    camera.setDistance(2.25f);
    for (int i = 0; i < 20; ++i) mouse.wheel(-120);
    EXPECT_FLOAT_EQ(camera.DISTANCE(), 0.75f);

    // Shift with the right button: one step per event, whatever the distance.
    struct Window {
        std::string modality;
        float factor;
        int32_t low;
        QPoint to;
        int32_t lowAfter;
        float widthStep;
    };
    const Window windows[] = {
        {"CT", 1.0f, 100, {100, 140}, 110, 0},    {"CT", 1.0f, 100, {150, 100}, 100, 20},
        {"CT", 2.5f, 100, {90, 60}, 75, -50},     {"CT", 1.0f, -2045, {100, 99}, -2048, 0},
        {"MR", 1.0f, 5, {100, 99}, 0, 0},         {"PT", 1.0f, 5, {100, 99}, -5, 0},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.modality + " " + std::to_string(w.low));
        g.state->VISUALVOL[k].MODALITY = w.modality;
        g.state->CENTERFACT[k] = w.factor;
        g.state->LOWDISPTHR[k] = w.low;
        const float width = g.state->VRDISPMAX[k];
        mouse.press({100, 100}, Qt::RightButton, Qt::ShiftModifier);
        mouse.move(w.to, Qt::RightButton, Qt::ShiftModifier);
        mouse.release(w.to, Qt::RightButton);
        EXPECT_EQ(g.state->LOWDISPTHR[k], w.lowAfter);
        EXPECT_EQ(g.state->VRDISPMAX[k], width + w.widthStep);
        EXPECT_EQ(g.viewer->NIFTIVOL()[k].DISPLAYMIN(), static_cast<float>(w.lowAfter));
        EXPECT_EQ(g.viewer->NIFTIVOL()[k].DISPLAYMAX(), static_cast<float>(w.lowAfter) + g.state->VRDISPMAX[k]);
    }

    // The middle button pans by one half-panel fraction per event.
    QWidget& panel = *g.viewer->viewport(k).VRPanel;
    panel.resize(384, 384);
    g.state->PANPOS[k] = {0, 0};
    mouse.press({100, 100}, Qt::MiddleButton);
    mouse.move({100, 150}, Qt::MiddleButton);
    mouse.move({100, 151}, Qt::MiddleButton);
    mouse.move({90, 151}, Qt::MiddleButton);
    mouse.release({90, 151}, Qt::MiddleButton);
    EXPECT_FLOAT_EQ(g.state->PANPOS[k][1], 2.0f / 192);
    EXPECT_FLOAT_EQ(g.state->PANPOS[k][0], -1.0f / 192);

    // A double click enlarges the viewport as on its 2D image, and a second one restores it.
    const QRect normal = g.viewer->viewport(k).geometry();
    g.viewer->VisualImgDblClick(k);
    const QRect enlarged = g.viewer->viewport(k).geometry();
    g.viewer->VisualImgDblClick(k);
    ASSERT_EQ(g.viewer->viewport(k).geometry(), normal);
    ASSERT_NE(enlarged, normal);
    mouse.send(QEvent::MouseButtonDblClick, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    mouse.release({100, 100}, Qt::LeftButton);
    EXPECT_EQ(g.viewer->viewport(k).geometry(), enlarged);
    mouse.send(QEvent::MouseButtonDblClick, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(g.viewer->viewport(k).geometry(), normal);
}

TEST(ViewerGpuTest, CtrlPressCapturesTheViewForFilmingUntilTheFilmIsFull) {
    QV_REQUIRE_GL();
    GlViewer g(true);
    constexpr int k = 5;
    loadSlot(g, k, 32, 32, 32, ball);
    g.state->VISUALVOL[k].PNAME = "DOE^JANE";
    g.viewer->gpuViewports().applyPreset(VrPreset::CtAngio, k);
    const QImage shown = g.paint3D(k);
    FilmContext context;
    context.HOMEDIR = g.install.home;
    context.stagingFolder = g.install.root.path() + QStringLiteral("/staging/");
    QVFilmFrm window(*g.state, g.prompter, context);
    g.viewer->setFilm(&window);
    FilmBuffer& film = window.film();
    Mouse mouse{g.viewer->VIEWGPU(k)};

    mouse.press({50, 50}, Qt::LeftButton, Qt::ControlModifier);
    mouse.release({50, 50}, Qt::LeftButton);
    ASSERT_EQ(window.FILMPOS(), 1);
    EXPECT_EQ(film.BGRAFILMBUFFER[0].size(), shown.size());
    EXPECT_TRUE(film.BGRAFILMBUFFER[0].convertToFormat(shown.format()) == shown);
    EXPECT_EQ(film.sourceIdentity[0].PNAME, "DOE^JANE") << "the picture belongs to this viewport's series";
    mouse.press({50, 50}, Qt::LeftButton);
    mouse.release({50, 50}, Qt::LeftButton);
    EXPECT_EQ(window.FILMPOS(), 1) << "a press without Ctrl captures nothing";

    // Any button with Ctrl; the 999th picture is kept with the message, the next refused.
    film.FILMPOS = 998;
    mouse.press({50, 50}, Qt::RightButton, Qt::ControlModifier);
    mouse.release({50, 50}, Qt::RightButton);
    EXPECT_EQ(window.FILMPOS(), 999);
    EXPECT_EQ(film.BGRAFILMBUFFER[998].size(), shown.size());
    EXPECT_EQ(g.prompter.messages, QStringList{QStringLiteral("No Film Left !")});
    mouse.press({50, 50}, Qt::LeftButton, Qt::ControlModifier);
    mouse.release({50, 50}, Qt::LeftButton);
    EXPECT_EQ(window.FILMPOS(), 999);
    EXPECT_EQ(g.prompter.messages,
              (QStringList{QStringLiteral("No Film Left !"), QStringLiteral("No Film Left !")}));
    g.viewer->setFilm(nullptr);
}

// Viewport k's picture through a table: whether any pixel of the middle differs in its
// channels (a grey table gives none).
bool coloured(const QImage& picture) {
    for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y)
        for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x) {
            const QRgb c = picture.pixel(x, y);
            if (qRed(c) != qBlue(c) || qRed(c) != qGreen(c)) return true;
        }
    return false;
}

void chooseTable(GlViewer& g, int k, const char* table) {
    QComboBox& box = *g.viewer->viewport(k).VPLut;
    box.setCurrentText(QLatin1String(table));
    emit box.activated(box.currentIndex());
}

TEST(ViewerGpuTest, TableFrameAndVoxelChangesRebuildTheVolume) {
    QV_REQUIRE_GL();
    GlViewer g(true);
    constexpr int k = 3;
    // Three frames, frame t's ball reaching 1000 (t + 1).
    loadSlot(g, k, 32, 32, 32, [](int s, int y, int x) { return ball(s, y, x) * (s / 32 + 1) / 2; }, 3);
    g.viewer->gpuViewports().applyPreset(VrPreset::CtAngio, k);
    gpu::TNIfTI& volume = g.viewer->NIFTIVOL()[k];

    // A table change recolours the picture at the same window.
    chooseTable(g, k, "GrayScale");
    EXPECT_FALSE(coloured(g.paint3D(k)));
    chooseTable(g, k, "Hot Metal");
    EXPECT_EQ(volume.DISPLAYMIN(), 100);
    EXPECT_EQ(volume.DISPLAYMAX(), 685);
    EXPECT_TRUE(coloured(g.paint3D(k)));

    // New voxels keep the preset's window.
    VolumeData& slot = g.state->VISUALVOL[k];
    for (int32_t s = 0; s < slot.ZDIM * slot.TDIM; ++s)
        for (int32_t y = 0; y < slot.YDIM; ++y)
            for (int32_t x = 0; x < slot.XDIM; ++x) slot.DATA(s, y, x) = static_cast<int16_t>(slot.DATA(s, y, x) / 2);
    gpu::ViewerGpuVolumes halvedVolumes(*g.state);
    halvedVolumes.LOADMEM(k);
    halvedVolumes.SETDISPLAYMINMAX(100, 685, k);
    const gpu::TNIfTI& halved = halvedVolumes[k];
    UpdateVRMem(g.viewer->gpuViews(), *g.state, k);
    EXPECT_EQ(volume.DISPLAYMIN(), 100);
    EXPECT_EQ(volume.DISPLAYMAX(), 685);
    EXPECT_EQ(g.state->LOWDISPTHR[k], 100);
    EXPECT_EQ(g.state->VRDISPMAX[k], 585);
    EXPECT_TRUE(volume.VOLRGBA() == halved.VOLRGBA());

    // Frame 3: the window starts again from 0 over that frame's own, also saved.
    g.viewer->viewport(k).VPTrack->setValue(3);
    ASSERT_EQ(g.state->VPTrack[k], 3);
    gpu::ViewerGpuVolumes thirdVolumes(*g.state);
    thirdVolumes.LOADMEM(k);
    const gpu::TNIfTI& third = thirdVolumes[k];
    EXPECT_EQ(g.state->LOWDISPTHR[k], 0);
    EXPECT_EQ(g.state->VRDISPMIN[k], third.DISPLAYMIN());
    EXPECT_EQ(g.state->VRDISPMAX[k], third.DISPLAYMAX());
    EXPECT_EQ(g.state->BKVRDISPMAX[k], third.DISPLAYMAX());
    EXPECT_EQ(volume.DISPLAYMIN(), 0);
    EXPECT_EQ(volume.DISPLAYMAX(), third.DISPLAYMAX());
    EXPECT_GT(third.DISPLAYMAX(), 685);

    // A viewport showing 2D slices rebuilds its hidden volume all the same.
    constexpr int flat = 6;
    loadSlot(g, flat, 32, 32, 32, ball, 2);
    chooseTable(g, flat, "Red");
    const gpu::TRGBAs& red = g.viewer->NIFTIVOL()[flat].VOLRGBA();
    ASSERT_FALSE(red.empty());
    EXPECT_TRUE(std::all_of(red.begin(), red.end(), [](const gpu::TRGBA& c) { return c.G == 0 && c.B == 0; }));
    EXPECT_TRUE(std::any_of(red.begin(), red.end(), [](const gpu::TRGBA& c) { return c.R > 0; }));
    g.viewer->viewport(flat).VPTrack->setValue(2);
    EXPECT_EQ(g.state->LOWDISPTHR[flat], 0);
    EXPECT_EQ(g.viewer->NIFTIVOL()[flat].DISPLAYMAX(), g.state->BKVRDISPMAX[flat]);
}

// The RGBA volume is made at the first paint that shows it, which is where memory runs out: a
// volume that cannot be made there is told once, under the viewer's render error policy, and the
// view goes on showing what it showed.
TEST(ViewerGpuTest, AVolumeThatCannotBeMadeAtItsFirstPaintIsToldOnceAndTheViewKeepsItsPicture) {
    QV_REQUIRE_GL();
    GlViewer g(true);
    constexpr int k = 1;
    loadSlot(g, k, 64, 64, 64, [](int z, int y, int x) { return ball(z / 2, y / 2, x / 2); });
    g.chooseMode(k, "CTAVRMn");
    const QImage shown = g.paint3D(k);
    ASSERT_GT(litPixelsInTheMiddle(shown), 0);
    ASSERT_TRUE(g.prompter.messages.isEmpty()) << g.prompter.messages.join('\n').toStdString();

    // New voxels, all below the 3D window: the next paint makes their volume, which would draw
    // nothing.
    VolumeData& slot = g.state->VISUALVOL[k];
    for (int32_t s = 0; s < slot.ZDIM; ++s)
        for (int32_t y = 0; y < slot.YDIM; ++y)
            for (int32_t x = 0; x < slot.XDIM; ++x) slot.DATA(s, y, x) = -32768;
    UpdateVRMem(g.viewer->gpuViews(), *g.state, k);
    QImage failed;
    {
        const RefusedVolumeMemory noMemory;
        failed = g.paint3D(k);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !g.prompter.messages.isEmpty(); }, 10000)) << "nothing was told";
    EXPECT_EQ(g.prompter.messages, QStringList{QString::fromUtf8(kNoMemoryToDraw)});
    EXPECT_EQ(failed, shown);

    // The volume is not made again at every paint, nor the failure told again.
    EXPECT_EQ(g.paint3D(k), shown);
    QCoreApplication::processEvents();
    EXPECT_EQ(g.prompter.messages.size(), 1);
}

// The window shows what a 3D view drew, not only the view's own read-back.
TEST(ViewerGpuTest, AShownViewReachesTheScreen) {
    QV_REQUIRE_GL();
    GlViewer g(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.viewer.get()));
    constexpr int k = 1;
    loadSlot(g, k, 32, 32, 32, ball);
    g.chooseMode(k, "CTAVRMn");
    ASSERT_GT(litPixelsInTheMiddle(g.paint3D(k)), 0);
    QWidget* view = g.viewer->VIEWGPU(k);
    const QPoint at = view->mapTo(g.viewer.get(), QPoint(0, 0));
    auto onScreen = [&] {
        return g.viewer->screen()
            ->grabWindow(g.viewer->winId(), at.x(), at.y(), view->width(), view->height())
            .toImage();
    };
    // A generous cap: under a loaded test run the screen can lag the view by seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return litPixelsInTheMiddle(onScreen()) > 0; }, 30000))
        << "the window shows the view black";
}

// The main window's side as far as a drop reads it: the series chosen last.
struct ChosenSeries : SeriesSource {
    std::optional<QStringList> files;
    std::optional<QStringList> seriesListLines() override { return std::nullopt; }
    QString seriesListFile(int) const override { return {}; }
    const std::optional<QStringList>& SERFILELST() const override { return files; }
    void setSERFILELST(QStringList chosen) override { files = std::move(chosen); }
};

// A series line let go over a shown 3D view: the view keeps its mode and draws the new series
// by itself.
TEST(ViewerGpuTest, ASeriesDroppedOnA3DViewIsDrawnThere) {
    QV_REQUIRE_GL();
    GlViewer g(true);
    ChosenSeries chosen;
    g.viewer->setSeriesSource(&chosen);
    g.viewer->openSeries(writeSeries(g.install.home + QStringLiteral("first"), 12, 16, 16));
    ASSERT_TRUE(g.state->VISUALVOL[0].LOADEDSTATE);
    g.chooseMode(0, "CTAVRMn");
    g.paint3D(0);

    chosen.files = writeSeries(g.install.home + QStringLiteral("second"), 6, 24, 24);
    auto* view = static_cast<QOpenGLWidget*>(g.viewer->VIEWGPU(0));
    QSignalSpy painted(view, &QOpenGLWidget::frameSwapped);
    ASSERT_TRUE(dropOnto(view, kSeriesDragMimeType));
    const gpu::TNIfTI& volume = g.viewer->NIFTIVOL()[0];
    EXPECT_EQ(volume.DIM().X, 24);
    EXPECT_EQ(volume.DIM().Z, 6);
    EXPECT_EQ(g.viewer->viewport(0).VPModeBtn->text(), QStringLiteral("V"));
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(g.viewer->viewport(0).VisualImg->isVisible());
    ASSERT_TRUE(painted.wait(10000)) << "the view did not paint again";
    EXPECT_TRUE(volume.VOLRGBA().empty()) << "the paint uploads the dropped series";
    EXPECT_GT(litPixelsInTheMiddle(gpu::SCREENSHOT(*view)), 0);
    EXPECT_TRUE(g.prompter.messages.isEmpty()) << g.prompter.messages.join('\n').toStdString();
    g.viewer->setSeriesSource(nullptr);
}

}  // namespace
