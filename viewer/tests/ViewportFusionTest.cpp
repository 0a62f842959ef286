// The fusion of two viewports in the viewer window: the question, the rigid and the affine
// branch, the controls they set, the opacity trackbar, and the loader emptying an overlay.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "dialogs/Prompter.h"
#include "support/MouseEvents.h"
#include "support/RecordingGpuViews.h"
#include "support/ViewerHarness.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/state/FusionReslice.h"

using namespace qv;
using namespace qv::test;

namespace {

namespace fs = std::filesystem;

// Positions of the answers in the list given to askChoice: Cancel, Affine, Rigid. The tests put
// the same numbers in prompter.choices to script the answer to the next question.
constexpr int kCancel = 0, kAffine = 1, kRigid = 2;
// Title and text joined by a bar, the form in which both the recorded questions and the text read
// from the real box are compared.
const QString kQuestion = QStringLiteral("Fusion between Series...|Performing Rigid or Affine (slower) Fusion ?");

// Gives each voxel its own value while y and x stay below 10, so a wrong slice, row or column
// shows in the number: 16322 is slice 163, row 2, column 2. The largest used here, slice 239 with
// row and column 7, is 23977 and still fits 16 bits.
int sourceValue(int s, int y, int x) { return s * 100 + y * 10 + x; }

// Prepares a viewer with a target in slot 0 and two possible sources in slots 1 and 2. Slots count
// from 0, while the viewports in the comments count from 1.
class ViewportFusionTest : public ::testing::Test {
protected:
    ViewerHarness h;
    RecordingGpuViews gpu;

    void SetUp() override {
        // Set before any fusion, so that the calls to the 3D views land as text in gpu.calls,
        // where the tests check their order and their absence.
        h.viewer->setGpuViews(&gpu);
        // Viewport 1: 60 slices. Viewport 3: 40 slices of 6 frames, one column further left, at
        // frame 5. Viewport 2: another single-frame series.
        placeGrid(fillSlot(*h.state, 0, 8, 8, 60, [](int s, int, int) { return s; }), 0);
        // The frames lie one after another in the slices: slice z of frame index f is f * 40 + z,
        // 240 slices in all. The offset of -1 makes column x of the target meet column x + 1 of
        // this series.
        placeGrid(fillSlot(*h.state, 2, 8, 8, 40, sourceValue, 6), -1);
        placeGrid(fillSlot(*h.state, 1, 8, 8, 60, [](int s, int y, int x) { return 7000 + s + y + x; }), 0);
        // The frame trackbar counts from 1, so its value 5 means frame index 4. The range comes
        // first, because a value outside the range would be clamped.
        h.panel(2).VPTrack->setRange(1, 6);
        h.panel(2).VPTrack->setValue(5);
    }

    // What a fusion must not have touched.
    void expectUnchanged() {
        // Checks the overlay, the opacity trackbar, the orientation letters and the 3D views
        // together, since a fusion that stops halfway could leave just one of them changed.
        EXPECT_FALSE(h.state->FUSEDVOL[0].LOADEDSTATE);
        EXPECT_FALSE(h.panel(0).VPOpac->isEnabled());
        // Both panels start with "O"; a fusion that goes through turns them to "T".
        for (int k : {0, 2}) EXPECT_EQ(h.panel(k).VPOrientBtn->text(), QStringLiteral("O")) << k;
        EXPECT_TRUE(gpu.calls.empty());
    }
};

// Follows one rigid fusion from the question to the overlay voxels, the controls of both panels
// and the 3D calls, then fuses another series onto the same target.
TEST_F(ViewportFusionTest, RigidLaysTheShownFrameOverTheTargetAndSetsUpBothViewports) {
    h.prompter.choices = {kRigid};
    // The first argument is the target, which receives the overlay, and the second the source,
    // which is resliced.
    h.viewer->Fusion(0, 2);

    EXPECT_EQ(h.prompter.questions, QStringList{kQuestion});
    EXPECT_TRUE(h.prompter.messages.isEmpty()) << h.prompter.messages.join('\n').toStdString();
    const VolumeData& overlay = h.state->FUSEDVOL[0];
    ASSERT_TRUE(overlay.LOADEDSTATE);
    // The origin is stored counting from 1, so slot 2 reads 3, and slot 1 in the second fusion
    // reads 2.
    EXPECT_EQ(overlay.FUSEDORIGINOBJ, 3);
    EXPECT_EQ(overlay.TDIM, 1);
    // The overlay has the target's 60 slices, not the source's 40; the loops below rely on that
    // size. Voxel z 3, y 2, x 1 expects source slice 4 * 40 + 3 = 163 at column 2, which is 16322.
    // Column 7 would need source column 8, which does not exist, so it stays 0.
    ASSERT_EQ(overlay.DATA.slices(), 60);
    // Frame 5 (index 4) of the source, one column over; nothing beyond its 40 slices.
    for (int z = 0; z < 60; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(overlay.DATA(z, y, x), z < 40 && x < 7 ? sourceValue(4 * 40 + z, y, x + 1) : 0)
                    << x << "," << y << "," << z;
    // The overlay needs voxels of its own: with shared storage, writing the overlay would
    // overwrite the target's image.
    EXPECT_FALSE(overlay.DATA.sharesWith(h.state->VISUALVOL[0].DATA));

    const QSlider& opacity = *h.panel(0).VPOpac;
    EXPECT_TRUE(opacity.isEnabled());
    EXPECT_EQ(std::make_tuple(opacity.minimum(), opacity.maximum(), opacity.value()), std::make_tuple(0, 255, 128));
    // Each row holds the slot, its last slice index and the slice shown after the fusion, half of
    // the last index rounded down: 59 gives 29 and 39 gives 19. The source keeps the range of its
    // own 40 slices.
    for (auto [k, last, middle] : {std::tuple{0, 59.0, 29.0}, std::tuple{2, 39.0, 19.0}}) {
        ViewportPanel& p = h.panel(k);
        EXPECT_EQ(p.VPOrientBtn->text(), QStringLiteral("T")) << k;
        EXPECT_TRUE(p.VPTrack->isEnabled()) << k;
        EXPECT_EQ(p.VimgSld->minimum(), 0) << k;
        EXPECT_EQ(p.VimgSld->maximum(), last) << k;
        EXPECT_EQ(p.VimgSld->position(), middle) << k;
    }
    // The target's 3D volume takes the overlay in, in its own window, and its view repaints.
    const float low = static_cast<float>(h.state->LOWDISPTHR[0]);
    // The expected text is built with std::to_string from float values, because the comparison is
    // by characters and another type or precision could print differently. The window runs from
    // the low threshold to that threshold plus VRDISPMAX.
    const std::vector<std::string> rebuild = {
        "LOADMEM 0", "SETDISPLAYMINMAX " + std::to_string(low) + " " + std::to_string(low + h.state->VRDISPMAX[0]) + " 0",
        "invalidate 0"};
    // Stops the test before the range of three below could run past the end. Only the first three
    // calls are compared, so further calls may follow them.
    ASSERT_GE(gpu.calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(gpu.calls.begin(), gpu.calls.begin() + 3), rebuild);
    EXPECT_FALSE(h.state->FUSEDVOL[2].LOADEDSTATE);
    EXPECT_FALSE(h.panel(2).VPOpac->isEnabled());

    // A second fusion onto the same viewport replaces the first.
    h.prompter.choices = {kRigid};
    // Slot 1 has 60 slices on the target's own grid, so its last voxel arrives as 7000 + 59 + 7 +
    // 7 = 7073. The first overlay held 0 there, which makes a leftover visible.
    h.viewer->Fusion(0, 1);
    EXPECT_EQ(h.state->FUSEDVOL[0].FUSEDORIGINOBJ, 2);
    EXPECT_EQ(h.state->FUSEDVOL[0].DATA(59, 7, 7), 7000 + 59 + 7 + 7);
}

TEST_F(ViewportFusionTest, CancelChangesNothing) {
    h.prompter.choices = {kCancel};
    h.viewer->Fusion(0, 2);
    // The question must still have been asked, otherwise a fusion that returned at once would pass
    // as well.
    EXPECT_EQ(h.prompter.questions, QStringList{kQuestion});
    expectUnchanged();
}

// The real question box: Escape and its window's closing choose "Cancel", never the slow
// affine registration.
TEST(FusionQuestion, EscapeAndClosingTheBoxMeanCancel) {
    // This test uses no harness, and a message box needs a running QApplication.
    ensureApplication();
    // The two ways to leave the box without pressing a button; each gets a fresh prompter and a
    // fresh box.
    const std::function<void(QWidget*)> dismissals[] = {
        [](QWidget* box) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        },
        [](QWidget* box) { box->close(); },
    };
    for (const auto& dismiss : dismissals) {
        DialogPrompter prompter;
        QString seen;
        // askChoice blocks until the box is answered, so the inspection is queued beforehand and
        // runs inside the box's own event loop. It reads the box and then dismisses it, which lets
        // askChoice return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = box->windowTitle() + QLatin1Char('|') + box->text();
            // The buttons left to right, "Rigid" the default.
            QList<QAbstractButton*> buttons = box->buttons();
            // buttons() does not promise the order on screen, so the buttons are sorted by their x
            // position.
            std::sort(buttons.begin(), buttons.end(),
                      [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
            for (QAbstractButton* b : buttons) seen += QLatin1Char('|') + b->text();
            seen += QLatin1Char('|') + box->defaultButton()->text();
            dismiss(box);
        });
        // Rigid is passed as the default button and Cancel as the answer to a dismissal. The two
        // differ on purpose here: an Escape that fell back to the default would return 2 instead
        // of 0.
        EXPECT_EQ(prompter.askChoice(QStringLiteral("Fusion between Series..."),
                                     QStringLiteral("Performing Rigid or Affine (slower) Fusion ?"),
                                     {QStringLiteral("Cancel"), QStringLiteral("Affine"), QStringLiteral("Rigid")},
                                     kRigid, kCancel),
                  kCancel);
        // "Rigid" appears twice: as the rightmost button and, at the end, as the default one.
        EXPECT_EQ(seen, kQuestion + QStringLiteral("|Cancel|Affine|Rigid|Rigid"));
    }
}

TEST_F(ViewportFusionTest, AMismatchIsToldOverZerosAndAReslicingErrorChangesNothing) {
    // Series far apart: the message, an overlay of zeros, both viewports set up.
    placeGrid(h.state->VISUALVOL[2], 500);
    h.prompter.choices = {kRigid};
    // Grids without overlap are no failure: the user is told, yet the overlay is loaded with zeros
    // and both panels are set up as after a normal fusion.
    h.viewer->Fusion(0, 2);
    EXPECT_EQ(h.prompter.messages, QStringList{QString::fromLatin1(kHeaderMismatchMessage)});
    ASSERT_TRUE(h.state->FUSEDVOL[0].LOADEDSTATE);
    const VoxelVolume& zeros = h.state->FUSEDVOL[0].DATA;
    EXPECT_TRUE(std::all_of(zeros.data(), zeros.data() + zeros.size(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(h.panel(2).VPOrientBtn->text(), QStringLiteral("T"));

    // A source whose voxels do not fill its sizes: told, and no overlay.
    ViewerHarness fresh;
    // Hides the fixture's recorder of the same name, so the empty list at the end speaks for this
    // second viewer alone.
    RecordingGpuViews gpu;
    fresh.viewer->setGpuViews(&gpu);
    placeGrid(fillSlot(*fresh.state, 0, 8, 8, 10, [](int, int, int) { return 1; }), 0);
    VolumeData& broken = fillSlot(*fresh.state, 2, 8, 8, 10, [](int, int, int) { return 1; });
    placeGrid(broken, 0);
    // Claims 11 slices over voxels for 10, so the reslicing has to refuse the source.
    broken.ZDIM = 11;
    fresh.prompter.choices = {kRigid};
    fresh.viewer->Fusion(0, 2);
    ASSERT_EQ(fresh.prompter.messages.size(), 1);
    EXPECT_TRUE(fresh.prompter.messages[0].startsWith(QStringLiteral("Rigid fusion failed: ")));
    EXPECT_FALSE(fresh.state->FUSEDVOL[0].LOADEDSTATE);
    EXPECT_EQ(fresh.panel(0).VPOrientBtn->text(), QStringLiteral("O"));
    EXPECT_TRUE(gpu.calls.empty());
}

// Drags the opacity trackbar and notes the render switches at each render, because after the
// release they no longer show what the drag used.
TEST_F(ViewportFusionTest, AnOpacityDragRendersFastWithoutLabelsThenOnceInFull) {
    h.prompter.choices = {kRigid};
    h.viewer->Fusion(0, 2);
    // The values that the release is expected to bring back: the last render below must run with
    // labels 2 and fast rendering off.
    h.state->BAKANOTSTATE = 2;
    h.state->BAKDSPFASTSTATE = false;
    // Drops the calls and renders of the fusion itself, so that what follows counts for the drag
    // alone.
    gpu.calls.clear();
    h.takeRenders();
    std::vector<std::tuple<int, bool, int>> renders;
    QObject::connect(h.viewer.get(), &VisualFrm::rendered,
                     [&](int k) { renders.emplace_back(k, h.state->DSPFASTSTATE, h.state->ANOTATESTATE); });

    QSlider* opacity = h.panel(0).VPOpac;
    mousePress(opacity, QPoint(2, opacity->height() / 2), Qt::LeftButton);
    opacity->setValue(200);  // the knob dragged
    opacity->setValue(40);
    mouseRelease(opacity, QPoint(2, opacity->height() / 2), Qt::LeftButton);

    // Guards renders.back() and gives the loop something to check. The loop stops before the last
    // render, which is the full one after the release.
    ASSERT_GE(renders.size(), 4u);
    for (size_t i = 0; i + 1 < renders.size(); ++i) EXPECT_EQ(renders[i], std::make_tuple(0, true, 0)) << i;
    EXPECT_EQ(renders.back(), std::make_tuple(0, false, 2));
    EXPECT_EQ(h.state->VPOpac[0], 40);
    // Every new position rewindows the 3D volume and repaints its view, without rebuilding it.
    EXPECT_GE(std::count(gpu.calls.begin(), gpu.calls.end(), "invalidate 0"), 2);
    // An opacity step must not upload the volume again, which would repeat the LOADMEM of the
    // fusion at each position.
    EXPECT_TRUE(gpu.rebuilt().empty());
}

TEST(ViewportFusionLoading, LoadingIntoTheTargetEmptiesItsOverlayAndLoadingIntoTheSourceDoesNot) {
    ViewerHarness h;
    const QString root = h.install.root.path();
    QStringList files;
    for (int n = 1; n <= 3; ++n)
        files << writeSeries(root + QStringLiteral("/s%1").arg(n), 6, 8, 8, "S" + std::to_string(n), n);
    // The three series fill slots 0 to 2, so slot 2 can serve as the source.
    h.viewer->openSeries(files);
    ASSERT_TRUE(h.state->VISUALVOL[2].LOADEDSTATE);
    h.prompter.choices = {kRigid};
    h.viewer->Fusion(0, 2);
    ASSERT_TRUE(h.state->FUSEDVOL[0].LOADEDSTATE);
    ASSERT_TRUE(h.panel(0).VPOpac->isEnabled());

    writeSeries(root + QStringLiteral("/s4"), 5, 8, 8, "S4", 4);
    // Replacing the source keeps the overlay, which holds its own resliced voxels and no longer
    // depends on that slot.
    ASSERT_TRUE(h.viewer->loadSeriesFolder(2, root + QStringLiteral("/s4/")));
    EXPECT_TRUE(h.state->FUSEDVOL[0].LOADEDSTATE);
    EXPECT_TRUE(h.panel(0).VPOpac->isEnabled());

    writeSeries(root + QStringLiteral("/s5"), 5, 8, 8, "S5", 5);
    // Replacing the target drops the overlay, because it was resliced onto the grid of the series
    // that has just gone.
    ASSERT_TRUE(h.viewer->loadSeriesFolder(0, root + QStringLiteral("/s5/")));
    EXPECT_FALSE(h.state->FUSEDVOL[0].LOADEDSTATE);
    EXPECT_FALSE(h.panel(0).VPOpac->isEnabled());
    // A refresh sets the controls anew and must not enable the opacity trackbar without an
    // overlay.
    h.viewer->refreshvisualfrm();
    EXPECT_FALSE(h.panel(0).VPOpac->isEnabled());
}

// An application folder whose bin/ holds Debian's elastix and transformix and the installed
// registration parameters, as the build lays it out.
bool installElastix(const QString& app) {
    // Returns false when a tool is not found in the build's folder, which the caller turns into a
    // skipped test.
    const fs::path bin = fs::path(app.toStdString()) / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"elastix", "transformix"}) {
        if (!fs::exists(fs::path(QV_APP_BIN_DIR) / tool)) return false;
        fs::create_symlink(fs::path(QV_APP_BIN_DIR) / tool, bin / tool);
    }
    fs::copy_file(fs::path(QV_APP_BIN_DIR) / "affine16.txt", bin / "affine16.txt");
    return true;
}

// A bright blob off the centre over a gentle ramp.
int texture(int s, int y, int x) {
    // The blob sits at column 9, row 14, slice 5, so a shifted or mirrored result differs from the
    // original. Slice distance counts double: two slices away weigh as much as four pixels, both
    // giving 16. The value is 1090 at the centre and falls to about 200 in the far corner at
    // column 0.
    const double d2 = (x - 9) * (x - 9) + (y - 14) * (y - 14) + 4 * (s - 5) * (s - 5);
    return static_cast<int>(200 + 10 * x + 800 * std::exp(-d2 / 20));
}

TEST_F(ViewportFusionTest, AffineRegistersBehindABusyNoteAndAFailureChangesNothing) {
    // Without elastix in bin/: the message, and nothing changes.
    h.prompter.choices = {kAffine};
    // Runs before the tools are linked in, since the message about the missing program can be
    // provoked only while bin/ lacks it.
    h.viewer->Fusion(0, 2);
    ASSERT_EQ(h.prompter.messages.size(), 1);
    EXPECT_TRUE(h.prompter.messages[0].contains(QStringLiteral("elastix is missing"))) << h.prompter.messages[0].toStdString();
    expectUnchanged();

    if (!installElastix(h.install.app)) GTEST_SKIP() << "elastix is not installed";
    h.prompter.messages.clear();
    // Both slots get the same voxels on the same grid, so the right registration is close to no
    // movement at all.
    placeGrid(fillSlot(*h.state, 0, 24, 24, 12, texture), 0);
    placeGrid(fillSlot(*h.state, 2, 24, 24, 12, texture), 0);
    // The refilled source has a single frame, so frame 5 from SetUp no longer exists.
    h.panel(2).VPTrack->setRange(1, 1);
    QString note;
    // Fusion returns only after the registration, so the note is read by a timer that fires in the
    // event loop running meanwhile.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
            if (auto* text = modal->findChild<QLabel*>(QStringLiteral("BusyDialogText"))) note = text->text();
    });
    h.prompter.choices = {kAffine};
    h.viewer->Fusion(0, 2);
    EXPECT_TRUE(h.prompter.messages.isEmpty()) << h.prompter.messages.join('\n').toStdString();
    EXPECT_EQ(note, QStringLiteral("Affine Fusion, Please Wait..."));
    // The busy note must be gone once Fusion returns, or it would go on blocking the window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const VolumeData& overlay = h.state->FUSEDVOL[0];
    ASSERT_TRUE(overlay.LOADEDSTATE);
    EXPECT_EQ(overlay.FUSEDORIGINOBJ, 3);
    // Both arrays are read with one index below, so their sizes have to agree first: 24 * 24 * 12
    // = 6912 voxels.
    ASSERT_EQ(overlay.DATA.size(), 24u * 24 * 12);
    // The same series registered onto itself comes back close to itself.
    double difference = 0;
    const VoxelVolume& original = h.state->VISUALVOL[0].DATA;
    for (size_t i = 0; i < overlay.DATA.size(); ++i) difference += std::abs(overlay.DATA.data()[i] - original.data()[i]);
    // The mean absolute difference may reach 10 on values between about 200 and 1090, which leaves
    // room for interpolation but not for a misplaced blob.
    EXPECT_LT(difference / static_cast<double>(overlay.DATA.size()), 10.0);
    EXPECT_TRUE(h.panel(0).VPOpac->isEnabled());
    EXPECT_EQ(h.panel(2).VPOrientBtn->text(), QStringLiteral("T"));
    // One rebuild in total, so the failed attempt before it caused none.
    EXPECT_EQ(gpu.rebuilt(), std::vector<int>{0});
}

}  // namespace
