// The volume-tools button: its menu, the tools run on the selected viewports, and the movies
// of a 2D viewport made with the real encoder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <filesystem>

#include "dialogs/MenuMarks.h"
#include "support/FreshFolder.h"
#include "support/MovieProbe.h"
#include "support/SaveChooser.h"
#include "support/ViewerHarness.h"
#include "tools/BmpFrame.h"
#include "tools/MorphologyFilter.h"
#include "tools/ProcessLauncher.h"
#include "viewer/MovieExport.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/VolumeTools.h"

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

namespace {

// Copies the whole volume into a vector of its own, so a snapshot taken before a tool runs keeps
// its values when the volume changes.
std::vector<int16_t> voxels(const VoxelVolume& v) { return {v.data(), v.data() + v.size()}; }

// Members are built in declaration order, so h must stay above tools, which is bound to the viewer
// that h holds.
struct Tools : ::testing::Test {
    ViewerHarness h;
    SaveChooser chooser;
    VolumeTools& tools = h.viewer->volumeTools();

    Tools() {
        tools.setFileChooser(&chooser);
        h.viewer->show();
    }
    void tick(const char* name) { tools.item(QLatin1String(name))->trigger(); }
    // The blue bevel is what marks a viewport as selected, so several calls select several
    // viewports.
    void select(int k) { h.panel(k).setBevelColour(kBevelBlue); }
    void press() { tools.DOTOOLTASK(); }
    // A loaded transversal viewport with its undo copy, its slider over its slices.
    VolumeData& load(int k, int X, int Y, int Z, int T = 1, const std::function<int(int, int, int)>& value = {}) {
        // Without a value function each voxel comes from its slice, row and column and lies in
        // 0..199: slice 2, row 3, column 4 gives 62 + 21 + 12 = 95.
        VolumeData& slot = fillSlot(*h.state, k, X, Y, Z,
                                    value ? value : [](int s, int y, int x) { return (s * 31 + y * 7 + x * 3) % 200; }, T);
        // The undo copy needs voxels of its own; if it shared them with DATA, the tests could not
        // tell an updated copy from an untouched one.
        slot.BCKDATA = slot.DATA.deepCopy();
        h.setOrientation(k, "T");
        // Slices count from 0, so 9 slices end at 8, while phases count from 1, so the trackbar
        // ends at T itself.
        h.panel(k).VimgSld->setMaximum(Z - 1);
        h.panel(k).VPTrack->setMaximum(T);
        return slot;
    }
};

TEST_F(Tools, TickingAnItemMakesItTheOnlyToolAndShowingTheViewerClearsIt) {
    EXPECT_EQ(tools.pictureIndex(), 3);
    EXPECT_EQ(tools.item("yawpitchmovietoolmn")->iconText(), QStringLiteral("3D Pitch & Yaw"));
    for (const char* sub : {"CloneToolMn", "movietoolmn", "MorphoToolMn", "RevertToolMn"})
        EXPECT_NE(tools.item(QLatin1String(sub))->menu(), nullptr) << sub;
    // Gathers items that carry either kind of mark, so a check or default mark left behind by the
    // previous tool shows up as a second name in the list.
    auto ticked = [&] {
        QStringList names;
        for (QAction* a : tools.VisualToolsMn()->findChildren<QAction*>())
            if (a->isChecked() || hasDefaultMark(a)) names << a->objectName();
        return names;
    };
    tick("erodemorphotoolmn");
    EXPECT_EQ(tools.pictureIndex(), 8);
    EXPECT_EQ(ticked(), QStringList{QStringLiteral("erodemorphotoolmn")});
    EXPECT_EQ(tools.checkedTool(), VolumeTool::Erode);
    tick("yawmovietoolmn");
    EXPECT_EQ(tools.pictureIndex(), 18);
    EXPECT_EQ(ticked(), QStringList{QStringLiteral("yawmovietoolmn")});
    h.viewer->hide();
    h.viewer->show();
    EXPECT_EQ(tools.pictureIndex(), 3);
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(tools.checkedTool(), VolumeTool::None);
}

TEST_F(Tools, ErodeRunsOnEachSelectedViewportAndBecomesItsUndoCopy) {
    press();
    EXPECT_EQ(h.prompter.messages, QStringList{QStringLiteral("First select a Serie to be processed!")});

    // Viewport 0 is loaded but never selected. It holds the same voxels as 1 and 4, so it serves
    // both as the input for the expected result and as proof that unselected viewports are left
    // alone.
    const std::vector<int16_t> untouched = voxels(load(0, 12, 11, 9).DATA);
    for (int k : {1, 4}) load(k, 12, 11, 9);
    std::vector<int16_t> expected = untouched;
    // Runs the filter directly with the neighbourhood for this CPU count and size, so the test
    // checks what the button passes on and stores, not the filter's arithmetic.
    MORPHERODEBUFF16(expected, 12, 11, 9, 1, 2, 3, morphologyNeighbourhood(h.state->NBCPU, 12, 11, 9, 1),
                     h.state->NBCPU);
    select(1);
    select(4);
    tick("erodemorphotoolmn");
    // Drops the renders recorded during setup, so the list read at the end holds those of the
    // press alone.
    h.takeRenders();
    press();
    for (int k : {1, 4}) {
        EXPECT_EQ(voxels(h.state->VISUALVOL[k].DATA), expected) << k;
        EXPECT_EQ(voxels(h.state->VISUALVOL[k].BCKDATA), expected) << k;
    }
    EXPECT_EQ(voxels(h.state->VISUALVOL[0].DATA), untouched);
    EXPECT_EQ(h.takeRenders(), (std::vector<int>{1, 4}));
}

TEST_F(Tools, RevertInTTwiceRestoresThePhaseOrder) {
    const auto original = voxels(load(2, 4, 3, 2, 5).DATA);
    select(2);
    tick("treverttoolmn");
    press();
    const auto reversed = voxels(h.state->VISUALVOL[2].DATA);
    // Also guards the last check: a tool that did nothing would pass the comparison after two
    // presses but fails here.
    EXPECT_NE(reversed, original);
    // A phase has 4 * 3 * 2 = 24 voxels, so the first 24 after the revert must be the last 24 of
    // the original 120.
    EXPECT_TRUE(std::equal(reversed.begin(), reversed.begin() + 24, original.end() - 24));
    press();
    EXPECT_EQ(voxels(h.state->VISUALVOL[2].DATA), original);
}

TEST_F(Tools, WhatChangesNoVoxelsKeepsTheUndoCopyOfAStripping) {
    VolumeData& slot = load(3, 8, 8, 4);
    const auto before = voxels(slot.DATA);
    // A stripping empties part of the volume and leaves the undo copy as it was.
    for (int s = 0; s < 2; ++s)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) slot.DATA(s, y, x) = 0;
    // DATA and BCKDATA now differ, so a press that wrongly refreshed the undo copy would turn it
    // into the stripped voxels and fail the last check.
    const auto stripped = voxels(slot.DATA);
    select(3);
    press();  // no tool
    tick("extracttoolmn");
    press();  // no bin/bet
    // One message after two presses shows that the press without a tool stays silent.
    EXPECT_EQ(h.prompter.messages.size(), 1);
    EXPECT_TRUE(h.prompter.messages.value(0).startsWith(QStringLiteral("Brain Extraction not available")));
    EXPECT_EQ(voxels(slot.DATA), stripped);
    EXPECT_EQ(voxels(slot.BCKDATA), before);
}

TEST_F(Tools, BaselineCloningAddsTheAnsweredPhasesAndTheTrackbarReachesThem) {
    VolumeData& slot = load(0, 3, 2, 2, 10);
    const auto original = voxels(slot.DATA);
    select(0);
    tick("startclonetoolmn");
    // Each press takes one answer: first none at all, then zero phases. Both must leave the ten
    // phases as they are.
    h.prompter.texts = {std::nullopt, QStringLiteral("0")};
    press();
    press();
    EXPECT_EQ(slot.TDIM, 10);
    EXPECT_EQ(voxels(slot.DATA), original);

    h.prompter.texts = {QStringLiteral("3")};
    press();
    EXPECT_EQ(h.prompter.questions.last(),
              QStringLiteral("Please Type in the number of phases|Baseline Dynamic Phases Cloning"));
    // The ranges below are cut for 13 phases, so the test stops here if the count is wrong.
    ASSERT_EQ(slot.TDIM, 13);
    const auto grown = voxels(slot.DATA);
    // With 12 voxels a phase, the 156 grown voxels are three copies of the first phase (0..35)
    // followed by the 120 original ones.
    const size_t phase = 3 * 2 * 2;
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(std::equal(grown.begin() + t * phase, grown.begin() + (t + 1) * phase, original.begin())) << t;
    EXPECT_TRUE(std::equal(grown.begin() + 3 * phase, grown.end(), original.begin()));
    EXPECT_EQ(h.panel(0).VPTrack->maximum(), 13);
    EXPECT_EQ(h.panel(0).VPTrack->minimum(), 1);
}

struct Slide : Tools {
    QTemporaryDir userDir;
    QString folder = userDir.path() + QStringLiteral("/movies");

    Slide() {
        QDir().mkpath(folder);
        QDir().mkpath(h.install.app + QStringLiteral("bin"));
        // A link puts the real encoder in the harness's own bin folder, so a test can swap it
        // there without touching the original.
        fs::create_symlink(fs::path(QV_APP_BIN_DIR) / "ffmpeg", (h.install.app + QStringLiteral("bin/ffmpeg")).toStdString());
        chooser.answer = folder + QStringLiteral("/head.mp4");
        tick("SlideMovieToolMn");
    }
    std::string file(const QString& name) const { return (folder + QLatin1Char('/') + name).toStdString(); }
    // Hidden files are listed too, so a leftover with a leading dot also fails the comparisons.
    QStringList entries() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

TEST_F(Slide, EverySliceBecomesAFrameOfTheMovieWithTheWatermark) {
    // Dark slices, so that the white watermark stands out.
    VolumeData& slot = load(5, 360, 360, 20, 1, [](int s, int, int) { return -900 + s; });
    // The undo copy gets other contents than DATA, whose voxels run from -900 to -881, so filming
    // that refreshed it would be noticed.
    slot.BCKDATA.allocate(20, 360, 360);
    select(5);
    // Filming has to step through the slices, so the slider starts at neither end, where a
    // position that was not restored could pass for the right one.
    h.panel(5).VimgSld->setPosition(7);
    h.state->ANOTATESTATE = 2;
    // These names could collide with an encoder, a numbered frame or the result. The first two
    // must survive, and the older movie must be replaced.
    writeWholeFile(file("ffmpeg"), "user's own ffmpeg");
    writeWholeFile(file("head0001.bmp"), "user's own picture");
    writeWholeFile(file("head.mp4"), "an older movie");
    press();
    ASSERT_EQ(h.prompter.messages.size(), 1);
    EXPECT_EQ(h.prompter.messages[0], QStringLiteral("2D Animated file: ") + folder + "/head successfully generated.");
    const MovieFacts facts = probeMovie(file("head.mp4"));
    EXPECT_EQ(facts.codec, "h264");
    EXPECT_EQ(facts.pixelFormat, "yuv420p");
    EXPECT_EQ(facts.frames, 20);
    // The yuv420p format stores colour at half size both ways, so both sides must be even.
    EXPECT_EQ(facts.width % 2, 0);
    EXPECT_EQ(facts.height % 2, 0);
    EXPECT_EQ(readWholeFile(file("ffmpeg")), "user's own ffmpeg");
    EXPECT_EQ(readWholeFile(file("head0001.bmp")), "user's own picture");
    EXPECT_EQ(entries(), (QStringList{"ffmpeg", "head.mp4", "head0001.bmp"}));
    // Nothing left in the private folder, the viewport and the undo copy as they were.
    EXPECT_FALSE(QDir(h.install.app + QStringLiteral("Temp")).exists());
    EXPECT_EQ(h.panel(5).VimgSld->position(), 7);
    EXPECT_EQ(h.state->ANOTATESTATE, 2);
    EXPECT_EQ(voxels(slot.BCKDATA), std::vector<int16_t>(slot.BCKDATA.size(), 0));

    // The first frame, decoded: white watermark pixels at the top centre, none at the bottom.
    QTemporaryDir decoded;
    const QString png = decoded.path() + QStringLiteral("/first.png");
    ProcessOptions o;
    // Decoding uses the system's ffmpeg at this fixed path, not the one linked into the harness,
    // so the test needs it installed.
    o.program = "/usr/bin/ffmpeg";
    o.arguments = {"-v", "error", "-i", file("head.mp4"), "-frames:v", "1", png.toStdString()};
    ASSERT_TRUE(runProcess(o, std::chrono::minutes(1)).ok());
    const QImage first(png);
    ASSERT_FALSE(first.isNull());
    // Counts bright pixels in a strip 80 wide about the centre, from row top up to but not
    // including bottom. The limit of 200 instead of 255 leaves room for the loss of lossy
    // encoding.
    auto whitePixels = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = first.width() / 2 - 40; x < first.width() / 2 + 40; ++x) n += qGray(first.pixel(x, y)) > 200;
        return n;
    };
    EXPECT_GT(whitePixels(15, 40), 20);
    EXPECT_EQ(whitePixels(first.height() - 40, first.height()), 0);
}

TEST_F(Slide, OddSizedViewsEncodeAndAFailingEncoderKeepsTheOlderMovie) {
    // 301 by 257 are both odd, yet the movie must come out with even sides.
    load(0, 301, 257, 3);
    select(0);
    press();
    const MovieFacts facts = probeMovie(file("head.mp4"));
    EXPECT_EQ(facts.frames, 3);
    EXPECT_EQ(facts.width % 2, 0);
    EXPECT_EQ(facts.height % 2, 0);

    const std::string kept = readWholeFile(file("head.mp4"));
    const std::string encoder = (h.install.app + QStringLiteral("bin/ffmpeg")).toStdString();
    // The link has to go first: writing through it would overwrite the real encoder it points to.
    fs::remove(encoder);
    writeWholeFile(encoder, "#!/bin/sh\nexit 1\n");
    // The script must be executable, so that it starts and fails by its exit code.
    fs::permissions(encoder, fs::perms::owner_all);
    h.panel(0).VimgSld->setPosition(1);
    // Removes the success message of the first press, so the count below covers the failing one.
    h.prompter.messages.clear();
    press();
    ASSERT_EQ(h.prompter.messages.size(), 1);
    EXPECT_TRUE(h.prompter.messages[0].startsWith(QStringLiteral("The movie could not be made"))) << h.prompter.messages[0].toStdString();
    EXPECT_EQ(readWholeFile(file("head.mp4")), kept);
    // A failed run may leave no frames or partial movie beside the older one.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("head.mp4")});
    EXPECT_EQ(h.panel(0).VimgSld->position(), 1);
    EXPECT_EQ(h.state->ANOTATESTATE, 2);
}

TEST_F(Slide, AViewportShowingItsThreeDViewIsNotFilmed) {
    load(6, 8, 8, 4);
    select(6);
    // Swapping the visible widget is how this test puts the viewport in its 3D view.
    h.panel(6).VisualImg->hide();
    h.panel(6).VRPanel->show();
    press();
    EXPECT_EQ(h.prompter.messages, QStringList{QStringLiteral("Enable the 2D mode to perform the filming process!")});
    EXPECT_TRUE(entries().isEmpty());
}

// A frame file holds what drawing the picture on a new black image of even sides, stamping it
// and saving it with Qt's BMP writer gives, whatever the picture's sides, alpha and resolution.
TEST_F(Tools, AMovieFrameIsThePictureOnBlackStampedAsQtWritesIt) {
    QTemporaryDir dir;
    // One writer serves all cases, so anything it keeps from one size or format would show in the
    // next frame.
    BmpFrameWriter writer;
    struct Case {
        int width, height;
        QImage::Format format;
        bool translucent;
        int dotsPerMetre;  // 0: a new image's
    };
    // Resolution has its own case because a BMP header stores dots per metre, so it can change the
    // bytes even when the pixels agree.
    const Case cases[] = {
        {320, 300, QImage::Format_ARGB32, false, 0},     // a 2D view
        {320, 300, QImage::Format_ARGB32, false, 5000},  // at its own resolution
        {320, 300, QImage::Format_ARGB32, true, 0},
        {321, 301, QImage::Format_ARGB32, false, 0},
        {320, 300, QImage::Format_RGB32, false, 0},  // a 3D view read back
        {321, 300, QImage::Format_RGB32, false, 0},
    };
    // The picture depends on the case alone, so calling this again gives an identical one to
    // compare with. Translucent cases vary alpha on every third diagonal: x = 1, y = 2 gives alpha
    // 2.
    auto picture = [](const Case& c) {
        QImage p(c.width, c.height, c.format);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                p.setPixel(x, y, qRgba(x * 7 & 255, y * 5 & 255, (x ^ y) & 255,
                                       c.translucent && (x + y) % 3 == 0 ? x * y & 255 : 255));
        if (c.dotsPerMetre) {
            p.setDotsPerMeterX(c.dotsPerMetre);
            p.setDotsPerMeterY(c.dotsPerMetre);
        }
        return p;
    };
    const QString reference = dir.path() + QStringLiteral("/reference.bmp");
    const QString made = dir.path() + QStringLiteral("/made.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format << " translucent "
                                        << c.translucent << " dpm " << c.dotsPerMetre);
        const QImage shown = picture(c);
        // Rounds each side up to even: 321 becomes 322 and 320 stays 320.
        QImage expected((c.width + 1) / 2 * 2, (c.height + 1) / 2 * 2, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so without the fill the added column or row would
        // be random.
        expected.fill(Qt::black);
        // The temporary painter ends with this statement, so the image is free again before it is
        // stamped.
        QPainter(&expected).drawImage(0, 0, shown);
        WaterMarkBmp(expected);
        ASSERT_TRUE(expected.save(reference, "BMP"));
        ASSERT_EQ(writeMovieFrame(shown, made, writer), QString());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both files' bytes.
        EXPECT_TRUE(readWholeFile(made.toStdString()) == readWholeFile(reference.toStdString()));
        EXPECT_EQ(shown, picture(c));  // the viewport's picture stays as it was
    }
    // The folder is never created, so opening the file fails and the error text must name the full
    // path.
    const QString lost = dir.path() + QStringLiteral("/missing/frame.bmp");
    EXPECT_EQ(writeMovieFrame(picture(cases[0]), lost, writer),
              QStringLiteral("The frame %1 could not be written.").arg(lost));
}

}  // namespace
