#include "viewer/render/SliceRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "common/DicomReader.h"
#include "common/DicomWriter.h"
#include "common/SeriesIdentity.h"
#include "support/ImageFixtures.h"
#include "support/ManagerTestSupport.h"
#include "viewer/core/geometry/PatientPlanes.h"
#include "viewer/core/geometry/ViewportGeometry.h"
#include "viewer/render/BgraAffine.h"
#include "viewer/render/SliceColouring.h"

namespace qv {
namespace {

// A viewer with viewport 0 holding a small slot whose voxel (z, y, x) is value(z, y, x).
struct Viewer {
    std::unique_ptr<ViewerState> state = std::make_unique<ViewerState>();
    // The main window's preview record, which the viewports' renders do not touch.
    AsStoredSliceState shared;
    SliceRenderer renderer{*state, QV_APP_DIR};
    Viewer() {
        test::ensureApplication();
        state->ANOTATESTATE = 0;  // plain pictures unless a test asks for labels
    }
    VolumeData& slot(int viewport, int X, int Y, int Z, float xmm, float ymm, float zmm,
                     const std::function<int(int, int, int)>& value, int T = 1) {
        VolumeData& v = state->VISUALVOL[viewport];
        v.XDIM = X; v.YDIM = Y; v.ZDIM = Z; v.TDIM = T;
        v.XMM = xmm; v.YMM = ymm; v.ZMM = zmm;
        v.ORIGORIENT = SliceOrientation::Transversal;
        v.DATA.allocate(Z * T, Y, X);
        for (int s = 0; s < Z * T; ++s)
            for (int y = 0; y < Y; ++y)
                for (int x = 0; x < X; ++x) v.DATA(s, y, x) = static_cast<int16_t>(value(s, y, x));
        v.MINMOYMAXVAL = {-1000, 0, 3000};
        v.LOADEDSTATE = true;
        state->LOWDISPTHR[viewport] = -1000;
        state->DISPMODE[viewport] = DisplayMode::Mean;
        return v;
    }
    // plane: the orientation button's caption.
    QImage render(int viewport, const char* plane, int slice, bool fast = false) {
        QImage picture;
        renderer.DisplayVol(viewport, viewportOrientationOf(plane).value(), slice, picture, fast);
        return picture;
    }
};

int grey(QRgb p) { return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) ? qRed(p) : -1; }

// A stored grey image of columns x rows square pixels, pixel (c, r) holding value(c, r), with
// the window centre and width in its header.
bool writeStored(const std::string& path, int columns, int rows, const std::function<int(int, int)>& value,
                 int centre = 0, int width = 0) {
    DICOMdata d;
    d.LITTLE_ENDIAN_ = 1;
    d.PATIENTNAME = "STORED";
    d.MODALITY = "OT";
    d.XYZDIM[1] = columns;
    d.XYZDIM[2] = rows;
    d.XYZDIM[3] = 1;
    d.XYZMM[1] = d.XYZMM[2] = d.XYZMM[3] = 1;
    d.XYZXYZ[1] = d.XYZXYZ[5] = 1;
    d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
    d.SAMPLESPERPIXEL = 1;
    d.FRAMES = 1;
    d.WINDOWCENTER = centre;
    d.WINDOWWIDTH = width;
    d.IMAGESZ = columns * rows * 2;
    std::vector<uint8_t> pixels(static_cast<size_t>(d.IMAGESZ), 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const auto v = static_cast<uint16_t>(value(c, r));
            const size_t i = (static_cast<size_t>(r) * columns + c) * 2;
            pixels[i] = static_cast<uint8_t>(v & 0xFF);
            pixels[i + 1] = static_cast<uint8_t>(v >> 8);
        }
    int32_t size = 0;
    return WRITE_DICOM(path, d, size, true, pixels);
}

TEST(SliceRendererTest, EachVoxelLandsOnItsBlockWithTheWindowsGrey) {
    Viewer viewer;
    // Values 10 y + x + 100 z; window 40/400 maps v to trunc(((v - 40)/400 + 0.5) * 255).
    VolumeData& v = viewer.slot(0, 6, 6, 4, 1, 1, 1.5f, [](int z, int y, int x) { return 100 * z + 10 * y + x; });
    v.CENTERWIDTH = 40;
    v.WINDOWWIDTH = 400;
    auto expected = [](int value) { return std::clamp(static_cast<int>(((value - 40) / 400.0 + 0.5) * 255), 0, 255); };
    const QImage t = viewer.render(0, "T", 2);
    ASSERT_EQ(t.size(), QSize(768, 768));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)  // 6 voxels over 768 pixels: blocks of 128
            EXPECT_EQ(grey(t.pixel(x * 128 + 64, y * 128 + 64)), expected(200 + 10 * y + x)) << y << "," << x;

    // Sagittal: y across, the highest slice on top; 6 mm across and down, so no margin and
    // each slice row is 768 / 4 pixels high.
    const QImage s = viewer.render(0, "S", 5);
    for (int row = 0; row < 4; ++row)
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(grey(s.pixel(y * 128 + 64, row * 192 + 96)), expected(100 * (3 - row) + 10 * y + 5))
                << row << "," << y;

    // The window offsets of the viewport shift the ramp; at or below the threshold is black.
    viewer.state->VVARCENTERVAL[0] = 100;
    viewer.state->LOWDISPTHR[0] = 234;
    const QImage shifted = viewer.render(0, "T", 2);
    EXPECT_EQ(grey(shifted.pixel(4 * 128 + 64, 3 * 128 + 64)), 0);  // 234: at the threshold
    EXPECT_EQ(grey(shifted.pixel(5 * 128 + 64, 3 * 128 + 64)),
              std::clamp(static_cast<int>(((235 - 140) / 400.0 + 0.5) * 255), 0, 255));
}

TEST(SliceRendererTest, ColourTablesAcrossThePlanesRange) {
    Viewer viewer;
    // Three columns of 0, 50 and 100; window 500/500 makes the fraction the value's place.
    VolumeData& v = viewer.slot(0, 3, 3, 1, 1, 1, 1, [](int, int, int x) { return 50 * x; });
    v.CENTERWIDTH = 500;
    v.WINDOWWIDTH = 500;
    struct Case { const char* lut; QRgb at0, atHalf, at1; };
    const Case cases[] = {
        {"Red", qRgb(0, 0, 0), qRgb(254, 0, 0), qRgb(255, 0, 0)},
        {"Hot Metal", qRgb(0, 0, 0), qRgb(255, 170, 0), qRgb(255, 255, 255)},
        {"Rainbow", qRgb(97, 0, 97), qRgb(255, 255, 0), qRgb(97, 0, 0)},
    };
    for (const auto& c : cases) {
        viewer.state->VPLut[0] = c.lut;
        const QImage picture = viewer.render(0, "T", 0);
        EXPECT_EQ(picture.pixel(128, 384), c.at0) << c.lut;
        EXPECT_EQ(picture.pixel(384, 384), c.atHalf) << c.lut;
        EXPECT_EQ(picture.pixel(640, 384), c.at1) << c.lut;
    }
}

// On a CT, a pixel whose voxels all lie at or below the viewport's threshold (air, lung, fat)
// is black in every plane, mode and slab, through the grey window, a colour table and the fused
// overlay, as the stored slice shows the same value; water and tissue keep their look.
TEST(SliceRendererTest, NothingAboveTheThresholdIsBlackAsInTheStoredSlice) {
    Viewer viewer;
    ViewerState& s = *viewer.state;
    constexpr int kLow = -100, kCentre = 40, kWidth = 400;
    QTemporaryDir folder;
    const std::string file = folder.filePath("stored.dcm").toStdString();
    struct Slab { int slice, thickness; const char* what; };
    const Slab slabs[] = {{0, 0, "single slice"}, {4, 0, "slab of one"}, {4, 2, "slab of five"}};
    for (const int value : {-1000, -500, -100, 0, 200}) {
        // Viewport 1 shows the stored slice; viewport 0 the volume; viewport 3 a bright volume
        // with viewport 0's volume fused over it, fully opaque.
        ASSERT_TRUE(writeStored(file, 8, 8, [&](int, int) { return value; }, kCentre, kWidth));
        s.LOWDISPTHR[1] = kLow;
        QImage stored;
        ASSERT_EQ(viewer.renderer.dcmfiletobgra(file, stored, 1), "");
        const QRgb asStored = stored.pixel(384, 384);
        ASSERT_EQ(asStored == qRgb(0, 0, 0), value <= kLow) << value;

        VolumeData& v = viewer.slot(0, 8, 8, 8, 1, 1, 1, [&](int, int, int) { return value; });
        v.CENTERWIDTH = kCentre;
        v.WINDOWWIDTH = kWidth;
        s.LOWDISPTHR[0] = kLow;
        viewer.slot(3, 8, 8, 8, 1, 1, 1, [](int, int, int) { return 1000; });
        VolumeData& layer = s.FUSEDVOL[3];
        layer = v;
        layer.FUSEDORIGINOBJ = 1;
        s.VPOpac[3] = 255;
        for (const char* lut : {"GrayScale", "Rainbow"})
            for (const char* plane : {"T", "S", "C"})
                for (const DisplayMode mode : {DisplayMode::Mean, DisplayMode::Maximum, DisplayMode::Minimum})
                    for (const Slab& slab : slabs) {
                        s.VPLut[0] = lut;
                        for (const int k : {0, 3}) {
                            s.DISPMODE[k] = mode;
                            s.SLDTHICK[k] = slab.thickness;
                        }
                        const QImage own = viewer.render(0, plane, slab.slice);
                        const QImage fused = viewer.render(3, plane, slab.slice);
                        // A flat plane takes the table's first colour.
                        const QRgb want = std::string(lut) == "GrayScale" || asStored == qRgb(0, 0, 0)
                                              ? asStored
                                              : qRgb(97, 0, 97);
                        const auto where = ::testing::Message() << value << " " << lut << " " << plane << codeOf(mode)
                                                                << " " << slab.what;
                        EXPECT_EQ(own.pixel(384, 384), want) << where;
                        EXPECT_EQ(fused.pixel(384, 384), want) << where << " fused";
                    }
    }
}

TEST(SliceRendererTest, FusedLayerBlendsWithTheOpacityAndTheSourcesLook) {
    Viewer viewer;
    // Base: white everywhere under a narrow window. Layer from viewport 3: left half air
    // (below the source threshold, so black), right half bright.
    VolumeData& base = viewer.slot(0, 4, 4, 3, 1, 1, 1, [](int, int, int) { return 1000; }, 2);
    base.CENTERWIDTH = 0;
    base.WINDOWWIDTH = 10;
    VolumeData& source = viewer.slot(2, 4, 4, 3, 1, 1, 1, [](int, int, int) { return 0; });
    source.CENTERWIDTH = 0;
    source.WINDOWWIDTH = 10;
    viewer.state->LOWDISPTHR[2] = -100;
    VolumeData& layer = viewer.state->FUSEDVOL[0];
    layer = viewer.state->VISUALVOL[2];
    layer.DATA.allocate(3, 4, 4);
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) layer.DATA(z, y, x) = static_cast<int16_t>(x < 2 ? -500 : 500);
    layer.FUSEDORIGINOBJ = 3;
    layer.LOADEDSTATE = true;
    viewer.state->VPTrack[0] = 2;  // the base shows its second phase, the layer its first

    struct Case { int opacity; int overAir; int overBright; };
    const Case cases[] = {{128, 127, 255}, {0, 255, 255}, {255, 0, 255}, {256 + 128, 127, 255}};
    for (const auto& c : cases) {
        viewer.state->VPOpac[0] = c.opacity;
        const QImage picture = viewer.render(0, "T", 1);
        EXPECT_EQ(grey(picture.pixel(100, 400)), c.overAir) << c.opacity;
        EXPECT_EQ(grey(picture.pixel(600, 400)), c.overBright) << c.opacity;
    }
    // The source viewport's colour table colours the layer.
    viewer.state->VPOpac[0] = 255;
    viewer.state->VPLut[2] = "Red";
    viewer.state->VVARCENTERVAL[2] = 10;  // centre over width 1: the brightest value is the table's end
    const QImage red = viewer.render(0, "T", 1);
    EXPECT_EQ(red.pixel(600, 400), qRgb(255, 0, 0));
    EXPECT_EQ(red.pixel(100, 400), qRgb(0, 0, 0));

    // Opacity 128 over a black base: the layer keeps 128/255 of its value.
    QImage black(2, 1, QImage::Format_ARGB32);
    black.fill(qRgb(0, 0, 0));
    QImage white(2, 1, QImage::Format_ARGB32);
    white.fill(qRgb(255, 200, 10));
    blendLayer(black, white, 128);
    EXPECT_EQ(black.pixel(1, 0), qRgb(128, 100, 5));
}

TEST(SliceRendererTest, FastDisplaySizesAndUnknownPlanes) {
    Viewer viewer;
    viewer.slot(0, 512, 512, 2, 0.5f, 0.5f, 1, [](int, int y, int x) { return (x + y) % 7; });
    viewer.state->ANOTATESTATE = 2;
    viewer.state->DSPFASTSTATE = true;
    EXPECT_EQ(viewer.render(0, "T", 1, true).size(), QSize(512, 512));
    viewer.state->HRFASTDISPSTATE = false;
    EXPECT_EQ(viewer.render(0, "T", 1, true).size(), QSize(384, 384));
    QImage untouched(5, 5, QImage::Format_ARGB32);
    untouched.fill(qRgb(1, 2, 3));
    viewer.renderer.DisplayVol(0, ViewportOrientation::AsStored, 1, untouched, false);
    EXPECT_EQ(untouched.size(), QSize(5, 5));
    EXPECT_EQ(untouched.pixel(2, 2), qRgb(1, 2, 3));
}

// Within a reuse stretch each plane is projected once: a voxel changed behind the renderer's
// back stays unseen there until the stretch ends. Whatever the projection reads (slice, mode,
// slab, threshold, phase, slot) gives a fresh plane, and every picture equals the one a
// renderer outside any stretch makes of the same state.
TEST(SliceRendererTest, AReuseStretchProjectsEachPlaneOnceWithTheSamePictures) {
    Viewer viewer;
    auto ramp = [](int s, int y, int x) { return 40 * s + 10 * y + x; };
    VolumeData& v = viewer.slot(0, 8, 8, 10, 1, 1, 1, ramp, 2);
    VolumeData& other = viewer.slot(1, 8, 8, 10, 1, 1, 1, [&](int s, int y, int x) { return 500 - ramp(s, y, x); });
    for (VolumeData* slot : {&v, &other}) {
        slot->CENTERWIDTH = 300;
        slot->WINDOWWIDTH = 900;
    }
    for (int k : {0, 1}) {
        viewer.state->SLDTHICK[k] = 2;
        viewer.state->DISPMODE[k] = DisplayMode::Maximum;
        viewer.state->VPTrack[k] = 1;
    }
    SliceRenderer outside{*viewer.state, QV_APP_DIR};
    auto freshPicture = [&](int viewport, int slice) {
        QImage picture;
        outside.DisplayVol(viewport, ViewportOrientation::Sagittal, slice, picture, true);
        return picture;
    };

    QImage windowed;
    {
        const SliceRenderer::ProjectionReuse reuse(viewer.renderer);
        const QImage first = viewer.render(0, "S", 4, true);
        EXPECT_EQ(first, freshPicture(0, 4));
        viewer.state->VVARWINDOWVAL[0] += 200;  // a window step: the same plane, a new picture
        windowed = viewer.render(0, "S", 4, true);
        EXPECT_NE(windowed, first);
        EXPECT_EQ(windowed, freshPicture(0, 4));
        v.DATA(5, 3, 4) = 3000;  // in the slab of sagittal slice 4
        EXPECT_NE(freshPicture(0, 4), windowed);
        EXPECT_EQ(viewer.render(0, "S", 4, true), windowed);  // the kept plane
        EXPECT_EQ(viewer.render(1, "S", 4, true), freshPicture(1, 4));
        EXPECT_EQ(viewer.render(0, "S", 5, true), freshPicture(0, 5));

        const std::function<void()> changes[] = {
            [&] { viewer.state->DISPMODE[0] = DisplayMode::Mean; },
            [&] { viewer.state->SLDTHICK[0] = 3; },
            [&] { viewer.state->LOWDISPTHR[0] = 100; },
            [&] { viewer.state->VPTrack[0] = 2; },
        };
        for (size_t i = 0; i < std::size(changes); ++i) {
            changes[i]();
            EXPECT_EQ(viewer.render(0, "S", 4, true), freshPicture(0, 4)) << i;
        }
        viewer.state->DISPMODE[0] = DisplayMode::Maximum;
        viewer.state->SLDTHICK[0] = 2;
        viewer.state->LOWDISPTHR[0] = -1000;
        viewer.state->VPTrack[0] = 1;
    }
    // Past the stretch the changed voxel shows.
    const QImage after = viewer.render(0, "S", 4, true);
    EXPECT_NE(after, windowed);
    EXPECT_EQ(after, freshPicture(0, 4));
}

TEST(SliceRendererTest, StrippingBoxOnlyWithItsWindowShown) {
    Viewer viewer;
    VolumeData& v = viewer.slot(0, 100, 100, 2, 1, 1, 1, [](int, int, int) { return 0; });
    v.VOLBORDERSTATE = true;
    v.VOLBORDER = {10, 90, 10, 90, 0, 100};
    auto bluePixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qBlue(image.pixel(x, y)) > 100 && qRed(image.pixel(x, y)) < 50) ++n;
        return n;
    };
    EXPECT_EQ(bluePixels(viewer.render(0, "T", 1)), 0);
    viewer.state->strippingWindowVisible = true;
    const QImage boxed = viewer.render(0, "T", 1);
    EXPECT_GT(bluePixels(boxed), 1000);
    EXPECT_GT(qBlue(boxed.pixel(10 * 768 / 100 + 2, 384)), 100);  // the left edge at 10 %
    EXPECT_EQ(qBlue(boxed.pixel(384, 384)), 0);
}

TEST(SliceRendererTest, AsStoredFileTakesTheSlotsNamesAndIsFinished) {
    Viewer viewer;
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/one.dcm");
    test::ImageSpec spec;
    spec.patient = "FILE^NAME";
    spec.width = 20;
    spec.height = 10;
    ASSERT_TRUE(test::writeImage(file, spec));
    VolumeData& slot = viewer.state->VISUALVOL[3];
    slot.PNAME = "SLOT^NAME";
    slot.STDATE = "20230303";
    slot.SERNAME = "SLOT SERIES";
    viewer.state->ANOTATESTATE = 2;
    QImage picture;
    EXPECT_EQ(viewer.renderer.dcmfiletobgra(file.toStdString(), picture, 3), "");
    EXPECT_EQ(picture.size(), QSize(768, 768));
    // The viewport's own record holds the file, with the slot's names; the shared one is untouched.
    const AsStoredSliceState& record = viewer.renderer.viewportSlice(3);
    EXPECT_EQ(record.GDICOMDATA.PATIENTNAME, "SLOT^NAME");
    EXPECT_EQ(record.GDICOMDATA.SERIENAME, "SLOT SERIES");
    EXPECT_EQ(record.VOXDIMX, 20);
    EXPECT_EQ(record.DCMIMGBUFFER.size(), 200u);
    EXPECT_EQ(viewer.shared.VOXDIMX, 0);
    EXPECT_EQ(viewer.renderer.viewportSlice(2).VOXDIMX, 0);
    // While the user drags, the small unlabelled form.
    viewer.state->DSPFASTSTATE = true;
    EXPECT_EQ(viewer.renderer.dcmfiletobgra(file.toStdString(), picture, 3), "");
    EXPECT_EQ(picture.size(), QSize(512, 512));
    // A file too short for its pixels keeps the picture as it was.
    QFile cut(file);
    ASSERT_TRUE(cut.resize(cut.size() - 150));
    const QImage before = picture;
    EXPECT_EQ(viewer.renderer.dcmfiletobgra(file.toStdString(), picture, 3), kNotEnoughImageData);
    EXPECT_EQ(picture, before);
}

// The labels name the patient and series as the file writes them, in whatever character set:
// the slot takes the names from the file's header as the loader does, and its picture is the
// one labelled with the names typed here.
TEST(SliceRendererTest, LabelsShowTheNamesAsTheFileWritesThem) {
    struct Case {
        const char* label;
        std::string characterSet, name, series;  // as the file holds them
        std::string shownName, shownSeries;
    };
    const std::string latin1Name = "M\xFCller^J\xFCrgen", latin1Series = "Sch\xE4" "del nativ";
    const Case cases[] = {
        {"latin-1", "ISO_IR 100", latin1Name, latin1Series, "Müller^Jürgen", "Schädel nativ"},
        {"no character set", "", latin1Name, latin1Series, "Müller^Jürgen", "Schädel nativ"},
        {"utf-8", "ISO_IR 192", "Ωμέγα^Άλφα", "Κρανίο", "Ωμέγα^Άλφα", "Κρανίο"},
        {"iso 2022 ir 87", "\\ISO 2022 IR 87",
         "Yamada^Tarou=\x1B$B;3ED\x1B(B^\x1B$BB@O:\x1B(B=\x1B$B$d$^$@\x1B(B^\x1B$B$?$m$&\x1B(B",
         "\x1B$BF,It\x1B(B", "Yamada^Tarou=山田^太郎=やまだ^たろう", "頭部"},
    };
    Viewer viewer;
    viewer.state->ANOTATESTATE = 1;
    QTemporaryDir folder;
    VolumeData& slot = viewer.state->VISUALVOL[3];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = folder.path() + QStringLiteral("/%1.dcm").arg(QLatin1String(c.label));
        ASSERT_TRUE(test::writeImage(file, test::ImageSpec{}));
        ASSERT_TRUE(test::writeTexts(file, c.characterSet, {{"(0010,0010)", c.name}, {"(0008,103E)", c.series}}));
        DICOMdata header;
        ASSERT_TRUE(readDicomHeader(QFile::encodeName(file).toStdString(), header).headerRead());
        slot.identity() = seriesIdentityOf(header);
        QImage labelled;
        ASSERT_EQ(viewer.renderer.dcmfiletobgra(QFile::encodeName(file).toStdString(), labelled, 3), "");
        EXPECT_EQ(QString::fromStdString(viewer.renderer.viewportSlice(3).GDICOMDATA.PATIENTNAME).trimmed().toStdString(),
                  c.shownName);
        slot.PNAME = c.shownName;
        slot.SERNAME = c.shownSeries;
        QImage typed;
        ASSERT_EQ(viewer.renderer.dcmfiletobgra(QFile::encodeName(file).toStdString(), typed, 3), "");
        EXPECT_TRUE(labelled == typed) << "the picture differs from the one labelled with the typed names";
    }
}

// Four blocks of line pairs about the centre of a stored image, `across` blocks to a row: bright
// and dark bars `width` pixels wide in turn across each block, on a mid-grey ground, windowed to
// 255, 0 and 127.
struct LinePairImage {
    int columns, rows;
    int blockWidth, blockHeight, across, gap;
    static constexpr int kDark = 100, kBright = 900, kGround = 500, kCentre = 500, kWidth = 800;
    static constexpr std::array<int, 4> kWidths{3, 4, 5, 6};
    QRect block(int b) const {
        const int down = 4 / across;
        const int left = (columns - across * blockWidth - (across - 1) * gap) / 2;
        const int top = (rows - down * blockHeight - (down - 1) * gap) / 2;
        return {left + (b % across) * (blockWidth + gap), top + (b / across) * (blockHeight + gap), blockWidth,
                blockHeight};
    }
    int value(int c, int r) const {
        for (int b = 0; b < 4; ++b)
            if (block(b).contains(c, r)) return (c - block(b).left()) / kWidths[b] % 2 == 0 ? kBright : kDark;
        return kGround;
    }
    bool write(const std::string& path) const {
        return writeStored(path, columns, rows, [this](int c, int r) { return value(c, r); }, kCentre, kWidth);
    }
};

// The picture of the full-size canvas road: the whole image windowed onto a canvas square in
// pixels, zoomed about its centre, then resampled to the picture and labelled.
QImage fullSizeRoad(const LinePairImage& image, float zoom, const AnnotationView& view) {
    const int side = std::max(image.columns, image.rows);
    QImage canvas(side, side, QImage::Format_ARGB32);
    canvas.fill(qRgb(0, 0, 0));
    const int left = (side - image.columns) / 2, top = (side - image.rows) / 2;
    for (int r = 0; r < image.rows; ++r) {
        auto* line = reinterpret_cast<QRgb*>(canvas.scanLine(top + r)) + left;
        for (int c = 0; c < image.columns; ++c) {
            const int g = windowGrey(image.value(c, r), LinePairImage::kCentre, LinePairImage::kWidth, 1);
            line[c] = qRgb(g, g, g);
        }
    }
    BGRAAffine(canvas, 0, zoom, {0, 0});
    AnnotateImg(canvas, DICOMdata{}, view, false);
    return canvas;
}

// The contrast a block of bars keeps in a picture: twice the standard deviation of its pixels
// over the full swing (1 for sharp bars, half bright and half dark), taken inside the block as
// the viewport geometry places it, 4 pixels clear of its edges.
double blockContrast(const QImage& picture, const PictureFrame& frame, QRect block) {
    const Point2D from = picturePointOfPlane(frame, {double(block.left()), double(block.top())}, picture.width(),
                                             picture.height());
    const Point2D to = picturePointOfPlane(frame, {block.right() + 1.0, block.bottom() + 1.0}, picture.width(),
                                           picture.height());
    double n = 0, sum = 0, squares = 0;
    for (int y = static_cast<int>(from.y) + 4; y < static_cast<int>(to.y) - 4; ++y)
        for (int x = static_cast<int>(from.x) + 4; x < static_cast<int>(to.x) - 4; ++x) {
            const double g = qBlue(picture.pixel(x, y));  // the labels are yellow
            ++n;
            sum += g;
            squares += g * g;
        }
    if (n < 64) return -1;
    const double mean = sum / n;
    return 2 * std::sqrt(std::max(squares / n - mean * mean, 0.0)) / 255;
}

// A stored image larger than the picture is drawn at every zoom at least as sharp as the
// full-size canvas would draw it, labelled (fine resampling) or not (simple stretching), on a
// square image and on a tall one whose canvas is the more bounded.
TEST(SliceRendererTest, LinePairsKeepTheFullSizeRoadsContrastAtEveryZoom) {
    Viewer viewer;
    ViewerState& s = *viewer.state;
    struct Case {
        const char* what;
        LinePairImage image;
        std::vector<float> zooms;
    };
    const Case cases[] = {
        {"square", {2048, 2048, 224, 224, 2, 16}, {1, 1.5f, 2, 2.5f, 4}},
        {"tall", {256, 4096, 104, 104, 2, 8}, {2, 4, 8, 16}},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        const std::string file = folder.filePath("pairs.dcm").toStdString();
        ASSERT_TRUE(c.image.write(file));
        for (const float zoom : c.zooms)
            for (const int labels : {2, 0}) {
                s.VARZOOMVAL[0] = zoom;
                s.ANOTATESTATE = labels;
                QImage picture;
                ASSERT_EQ(viewer.renderer.dcmfiletobgra(file, picture, 0), "");
                ASSERT_EQ(picture.size(), QSize(768, 768));
                const QImage reference = fullSizeRoad(c.image, zoom, viewer.renderer.annotationView(0));
                const PictureFrame frame = asStoredFrame({c.image.columns, c.image.rows, 1, 1}, 0, zoom, {});
                for (int b = 0; b < 4; ++b) {
                    const double got = blockContrast(picture, frame, c.image.block(b));
                    const double want = blockContrast(reference, frame, c.image.block(b));
                    ASSERT_GE(want, 0) << c.what << " zoom " << zoom << ": block " << b << " not in the picture";
                    EXPECT_GE(got, want - 0.03) << c.what << " zoom " << zoom << (labels ? " labelled" : " plain")
                                                << ", bars " << LinePairImage::kWidths[b] << " pixels wide";
                }
            }
    }
}

// An image far taller than any canvas (a full frame of it would take 16 GiB) is drawn within
// 2 GiB of address space, its canvas bounded, and at zooms far beyond that bound its bars stay
// as sharp as the full-size road draws the same bars at the same scale (on a square image that
// road can draw). Run in a child process of this program, so that the limit holds only there.
TEST(SliceRendererTest, ATallImageIsDrawnSharpWithinBoundedMemory) {
    if (!test::underAddressSpaceLimit("SliceRendererTest.ATallImageIsDrawnSharpWithinBoundedMemory", 2ull << 30))
        return;
    Viewer viewer;
    ViewerState& s = *viewer.state;
    s.ANOTATESTATE = 2;
    const LinePairImage tall{64, 65535, 56, 120, 1, 8};
    const LinePairImage square{2048, 2048, 56, 120, 1, 8};
    QTemporaryDir folder;
    const std::string file = folder.filePath("tall.dcm").toStdString();
    ASSERT_TRUE(tall.write(file));
    for (const float zoom : {32.0f, 64.0f}) {
        s.VARZOOMVAL[0] = zoom;
        QImage picture;
        ASSERT_EQ(viewer.renderer.dcmfiletobgra(file, picture, 0), "");
        ASSERT_EQ(picture.size(), QSize(768, 768));
        AsStoredViewport view;
        view.VARZOOMVAL = zoom;
        AsStoredSliceState record;
        QImage canvas;
        ASSERT_EQ(dcmfiletobgra(file, canvas, view, record, QV_APP_DIR), "");
        EXPECT_LE(std::max(canvas.width(), canvas.height()), kStoredPictureSide * kStoredCanvasMostZoom);

        const float sameScale = zoom * square.rows / tall.rows;
        const QImage reference = fullSizeRoad(square, sameScale, viewer.renderer.annotationView(0));
        const PictureFrame frame = asStoredFrame({tall.columns, tall.rows, 1, 1}, 0, zoom, {});
        const PictureFrame squareFrame = asStoredFrame({square.columns, square.rows, 1, 1}, 0, sameScale, {});
        for (int b = 0; b < 4; ++b) {
            const double got = blockContrast(picture, frame, tall.block(b));
            const double want = blockContrast(reference, squareFrame, square.block(b));
            ASSERT_GE(want, 0);
            EXPECT_GE(got, want - 0.03) << "zoom " << zoom << ", bars " << LinePairImage::kWidths[b] << " pixels wide";
        }
    }
}

using V = ViewportOrientation;

// A bright block: voxels 34..36 across x, 35..37 down y, 34..36 along z of a 70 x 72 x 70 slot;
// 44..46 across and 34..36 down a 90 x 70 stored image. Both are large enough for the block to
// stay in the picture when panned at zoom 2.5.
constexpr int kX0 = 34, kY0 = 35, kZ0 = 34, kColumn0 = 44, kRow0 = 34;
constexpr int kColumns = 90, kRows = 70;

struct Block {
    Point2D from, to;  // the plane rectangle it covers
};

Block planeBlock(V orientation, int ZDIM) {
    switch (orientation) {
        case V::Transversal: return {{kX0, kY0}, {kX0 + 3, kY0 + 3}};
        case V::Sagittal: return {{kY0, ZDIM - kZ0 - 3.0}, {kY0 + 3, double(ZDIM - kZ0)}};
        case V::Coronal: return {{kX0, ZDIM - kZ0 - 3.0}, {kX0 + 3, double(ZDIM - kZ0)}};
        case V::AsStored: break;
    }
    return {{kColumn0, kRow0}, {kColumn0 + 3, kRow0 + 3}};
}

bool writeStoredImage(const std::string& path) {
    return writeStored(path, kColumns, kRows, [](int c, int r) {
        return r >= kRow0 && r < kRow0 + 3 && c >= kColumn0 && c < kColumn0 + 3 ? 1000 : 0;
    });
}

// Signed distance of p from the line a -> b, positive on the side of `inside`.
double sideDistance(Point2D a, Point2D b, Point2D inside, Point2D p) {
    const double nx = -(b.y - a.y), ny = b.x - a.x, length = std::hypot(nx, ny);
    const double sign = ((inside.x - a.x) * nx + (inside.y - a.y) * ny) >= 0 ? 1 : -1;
    return sign * ((p.x - a.x) * nx + (p.y - a.y) * ny) / length;
}

// The renderers draw where the viewport geometry says: a bright block rendered through zoom,
// rotation, pan, the four orientations, full and fast display lies where the forward mapping
// puts it, and the inverse mapping of its bright pixels finds the block's voxels.
TEST(SliceRendererTest, ABrightBlockLiesWhereTheViewportGeometryPutsIt) {
    Viewer viewer;
    viewer.state->ANOTATESTATE = 2;
    auto within = [](int v, int first) { return v >= first && v < first + 3; };
    // Voxel sizes that give every plane a margin.
    VolumeData& slot = viewer.slot(0, 70, 72, 70, 0.6f, 0.7f, 0.7f, [&](int z, int y, int x) {
        return within(z, kZ0) && within(y, kY0) && within(x, kX0) ? 1000 : 0;
    });
    slot.CENTERWIDTH = 500;
    slot.WINDOWWIDTH = 1000;
    QTemporaryDir folder;
    const std::string file = folder.filePath("block.dcm").toStdString();
    ASSERT_TRUE(writeStoredImage(file));
    const std::pair<V, int> shown[] = {{V::Transversal, kZ0 + 1}, {V::Sagittal, kX0 + 1}, {V::Coronal, kY0 + 1},
                                       {V::AsStored, 0}};
    for (const auto& [orientation, slice] : shown)
        for (const bool fast : {false, true})
            for (const float zoom : {0.5f, 1.0f, 2.5f})
                for (const float rotation : {0.0f, 30.0f, 90.0f, -135.0f})
                    for (const VPoint pan : {VPoint{0, 0}, VPoint{7, -3}}) {
                        ViewerState& s = *viewer.state;
                        s.VARZOOMVAL[0] = zoom;
                        s.VARROTVAL[0] = rotation;
                        s.VARPANVAL[0] = pan;
                        s.DSPFASTSTATE = fast;
                        QImage picture;
                        PictureFrame frame;
                        if (orientation == V::AsStored) {
                            ASSERT_EQ(viewer.renderer.dcmfiletobgra(file, picture, 0), "");
                            frame = asStoredFrame({kColumns, kRows, 1, 1}, rotation, zoom, pan);
                        } else {
                            viewer.renderer.DisplayVol(0, orientation, slice, picture, fast);
                            frame = planeFrame(slot, orientation, rotation, zoom, pan, fast);
                        }
                        const int side = annotatedSide(fast, s.HRFASTDISPSTATE);
                        ASSERT_EQ(picture.size(), QSize(side, side));
                        const std::string where = codeOf(orientation) +
                                                  (fast ? " fast" : "") + " zoom " + std::to_string(zoom) +
                                                  " rotation " + std::to_string(rotation) + " pan " +
                                                  std::to_string(pan.X);

                        // The block's corners in the picture. The picture is the canvas resampled,
                        // so it places things to within a canvas pixel.
                        const Block b = planeBlock(orientation, slot.ZDIM);
                        const Point2D corner[4] = {
                            picturePointOfPlane(frame, b.from, side, side),
                            picturePointOfPlane(frame, {b.to.x, b.from.y}, side, side),
                            picturePointOfPlane(frame, b.to, side, side),
                            picturePointOfPlane(frame, {b.from.x, b.to.y}, side, side)};
                        const Point2D centre{(corner[0].x + corner[2].x) / 2, (corner[0].y + corner[2].y) / 2};
                        const double canvasPixel = double(side) / std::min(frame.canvasWidth, frame.canvasHeight);
                        // Grey from the blue channel: the labels are yellow.
                        auto grey = [&](int x, int y) { return picture.valid(x, y) ? qBlue(picture.pixel(x, y)) : 0; };

                        // Bright pixels lie within a canvas pixel of the block, and its brightness is
                        // centred where its corners put it.
                        double weight = 0, sx = 0, sy = 0;
                        for (int y = 0; y < side; ++y)
                            for (int x = 0; x < side; ++x) {
                                const int g = grey(x, y);
                                weight += g;
                                sx += g * (x + 0.5);
                                sy += g * (y + 0.5);
                                if (g < 128) continue;
                                for (int e = 0; e < 4; ++e)
                                    ASSERT_GE(sideDistance(corner[e], corner[(e + 1) % 4], centre, {x + 0.5, y + 0.5}),
                                              -canvasPixel)
                                        << where << " at " << x << "," << y;
                            }
                        ASSERT_GT(weight, 0) << where;
                        EXPECT_NEAR(sx / weight, centre.x, 0.25 * canvasPixel) << where;
                        EXPECT_NEAR(sy / weight, centre.y, 0.25 * canvasPixel) << where;

                        // The voxel under a bright pixel is a block voxel: taken at the pixels over
                        // the canvas pixels' centres, where the picture shows the canvas's own
                        // samples.
                        const ViewportPlane viewport{&slot, orientation, double(slice)};
                        for (int row = 0; row < frame.canvasHeight; ++row)
                            for (int column = 0; column < frame.canvasWidth; ++column) {
                                const int x = static_cast<int>((column + 0.5) * side / frame.canvasWidth);
                                const int y = static_cast<int>((row + 0.5) * side / frame.canvasHeight);
                                if (grey(x, y) < 200) continue;
                                const auto plane = planePointOfPicture(frame, {x + 0.5, y + 0.5}, side, side);
                                ASSERT_TRUE(plane);
                                const Point2D at = orientation == V::AsStored
                                                       ? *plane
                                                       : planePointOfVoxel(orientation, slot.ZDIM,
                                                                           volLoc(viewport, *plane));
                                EXPECT_TRUE(std::floor(at.x) >= b.from.x && std::floor(at.x) < b.to.x &&
                                            std::floor(at.y) >= b.from.y && std::floor(at.y) < b.to.y)
                                    << where << " at " << x << "," << y << ": " << at.x << "," << at.y;
                            }

                        // Where the zoom resolves the block's edges, they pass from dark to bright
                        // within a canvas pixel of their place.
                        if (zoom < 1) continue;
                        for (int e = 0; e < 4; ++e) {
                            const Point2D a = corner[e], c = corner[(e + 1) % 4];
                            const Point2D middle{(a.x + c.x) / 2, (a.y + c.y) / 2};
                            const double dx = centre.x - middle.x, dy = centre.y - middle.y;
                            const double length = std::hypot(dx, dy);
                            auto greyAt = [&](double k) {
                                return grey(static_cast<int>(std::floor(middle.x + k * canvasPixel * dx / length)),
                                            static_cast<int>(std::floor(middle.y + k * canvasPixel * dy / length)));
                            };
                            EXPECT_GE(greyAt(1), 128) << where << " edge " << e;
                            EXPECT_LT(greyAt(-1), 128) << where << " edge " << e;
                        }
                    }
}

}  // namespace
}  // namespace qv
