/*
 * Checks the drawing of stored DICOM slices from generated files to final pixels. writeGrey has
 * Python and pydicom write a small file, render draws it with a fresh state, and the tests compare
 * pixels, buffers and sizes with values worked out by hand. One test takes dcm2pnm as an
 * independent reference, and two compare the picture with the geometry used for measuring. Files
 * live in temporary directories, so the tests share no data.
 */
#include "viewer/render/AsStoredSlice.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "viewer/core/geometry/PictureDistance.h"

namespace qv {
namespace {

// Writes a grey DICOM file with pydicom: columns x rows of values v(c, r) = c * step + base,
// or the given raw words when `raw` is set.
bool writeGrey(const std::string& path, int columns, int rows, const std::string& expr, int centre, int width,
               double slope = 1, double intercept = 0, bool bigEndian = false, bool sign = true,
               const std::string& spacing = "1 1") {
    // The expression is evaluated by numpy with col and r as the column and row grids, then cast
    // to signed or unsigned 16-bit words. Stored words are written before any rescale: slope and
    // intercept go into the header for the reader to apply. Spacing lists the row distance first,
    // then the column distance.
    const std::string script = R"(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, ExplicitVRBigEndian, generate_uid
path, cols, rows, expr, c, w, slope, icpt, big, sign, spacing = sys.argv[1:]
cols, rows = int(cols), int(rows)
r, col = np.mgrid[0:rows, 0:cols]
a = eval(expr)
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRBigEndian if big == '1' else ExplicitVRLittleEndian
ds = FileDataset(path, {}, file_meta=meta, preamble=b'\0' * 128)
ds.is_little_endian = big != '1'
ds.is_implicit_VR = False
ds.SOPClassUID = meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'File^Name'
ds.Rows, ds.Columns = rows, cols
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15
ds.PixelRepresentation = 1 if sign == '1' else 0
ds.PixelSpacing = [float(v) for v in spacing.split()]
ds.WindowCenter = c; ds.WindowWidth = w
ds.RescaleSlope = slope; ds.RescaleIntercept = icpt
dt = ('>' if big == '1' else '<') + ('i2' if sign == '1' else 'u2')
ds.PixelData = a.astype(dt).tobytes()
ds.save_as(path, write_like_original=False)
)";
    QProcess p;
    // With -c, the script's own arguments start at sys.argv[1], and it unpacks exactly these
    // eleven in this order. Adding or moving one means changing both places.
    p.start("/usr/bin/python3", {"-c", QString::fromStdString(script), QString::fromStdString(path),
                                 QString::number(columns), QString::number(rows), QString::fromStdString(expr),
                                 QString::number(centre), QString::number(width), QString::number(slope),
                                 QString::number(intercept), bigEndian ? "1" : "0", sign ? "1" : "0",
                                 QString::fromStdString(spacing)});
    // False covers a Python that does not start, a run longer than 60 seconds and a script that
    // fails, such as when pydicom is not installed. Tests assert on it so that they never read an
    // absent or old file.
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Keeps the message, picture and reader state of one call together, so a test can compare the
// pixels with the buffer they came from.
struct Rendered {
    std::string message;
    QImage image;
    AsStoredSliceState state;
};

// Image and state start empty on each call, so nothing from an earlier file can satisfy an
// expectation.
Rendered render(const std::string& path, AsStoredViewport view = {}) {
    Rendered r;
    r.message = dcmfiletobgra(path, r.image, view, r.state, QV_APP_DIR);
    return r;
}

// The 512 x 400 image is centred on a 512 x 512 canvas, which leaves (512 - 400) / 2 = 56 black
// rows above and below. File row 0 is therefore canvas row 56 and the last file row, 399, is
// canvas row 455. The second half repeats this sideways with a tall image.
TEST(AsStoredSliceTest, GreyWindowThresholdsAndFraming) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("wide.dcm").toStdString();
    // Row 0 holds the probe values; other rows repeat the column number.
    ASSERT_TRUE(writeGrey(file, 512, 400,
                          "np.where(r == 0, np.select([col == 0, col == 1, col == 2, col == 3, col == 4], "
                          "[40, 240, -160, 32767, -50], 0), col)",
                          40, 400));
    AsStoredViewport view;
    // The window alone would draw -50 as grey 70, from (-90 / 400 + 0.5) * 255, so the black pixel
    // expected for column 4 can come just from the threshold.
    view.LOWDISPTHR = -50;
    auto out = render(file, view);
    ASSERT_EQ(out.message, "");
    ASSERT_EQ(out.image.size(), QSize(512, 512));
    EXPECT_EQ(out.image.pixel(0, 55), qRgba(0, 0, 0, 255));
    EXPECT_EQ(out.image.pixel(0, 56), qRgba(127, 127, 127, 255));
    EXPECT_EQ(qRed(out.image.pixel(1, 56)), 255);
    EXPECT_EQ(qRed(out.image.pixel(2, 56)), 0);
    EXPECT_EQ(qRed(out.image.pixel(3, 56)), 0);  // 32767 is never drawn
    EXPECT_EQ(qRed(out.image.pixel(4, 56)), 0);  // at the threshold
    // Below row 0 a pixel depends on its column alone, so the last image row must equal the
    // second. Row 456 is the first black one after it.
    EXPECT_EQ(qRed(out.image.pixel(100, 455)), qRed(out.image.pixel(100, 57)));
    EXPECT_EQ(out.image.pixel(100, 456), qRgba(0, 0, 0, 255));
    // The state keeps the stored dimensions and values, not those of the padded canvas: buffer
    // entry 1 is row 0, column 1, holding 240.
    EXPECT_EQ(out.state.VOXDIMX, 512);
    EXPECT_EQ(out.state.VOXDIMY, 400);
    EXPECT_EQ(out.state.DCMIMGBUFFER[1], 240);

    const std::string tall = dir.filePath("tall.dcm").toStdString();
    // A value of 1000 lies far above the window's upper end of 240, so the image is plain white
    // and its edges against the black margins at columns 56 and 455 are sharp.
    ASSERT_TRUE(writeGrey(tall, 400, 512, "col * 0 + 1000", 40, 400));
    out = render(tall);
    ASSERT_EQ(out.image.size(), QSize(512, 512));
    EXPECT_EQ(out.image.pixel(55, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(out.image.pixel(56, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(out.image.pixel(455, 511), qRgba(255, 255, 255, 255));
    EXPECT_EQ(out.image.pixel(456, 511), qRgba(0, 0, 0, 255));
}

TEST(AsStoredSliceTest, WindowSumsOfZeroTakeTheDefaults) {
    QTemporaryDir dir;
    struct Case { int centre, width, centreOffset, widthOffset; };
    // Both cases reach a sum of zero, one from a file window of zero and one from offsets that
    // cancel 40 and 400. This shows that the sum is tested, not the header alone.
    const Case cases[] = {{0, 0, 0, 0}, {40, 400, -40, -400}};
    for (const auto& c : cases) {
        const std::string file = dir.filePath("w.dcm").toStdString();
        ASSERT_TRUE(writeGrey(file, 4, 4, "col * 0 + 250", c.centre, c.width));
        AsStoredViewport view;
        view.VVARCENTERVAL = c.centreOffset;
        view.VVARWINDOWVAL = c.widthOffset;
        const auto out = render(file, view);
        // With the defaults the centre equals the stored value 250, so the pixel falls at
        // mid-window: 0.5 * 255 = 127.5, drawn as 127.
        EXPECT_EQ(out.state.DISPCENTERVAL, 250);
        EXPECT_EQ(out.state.DISPWINDOWVAL, 500);
        EXPECT_EQ(qRed(out.image.pixel(1, 1)), 127);
    }
}

TEST(AsStoredSliceTest, RescaleAndByteOrder) {
    QTemporaryDir dir;
    struct Case { double slope, intercept; bool big, sign; std::string expr; int16_t expected; };
    // Fractions are dropped toward zero. Unsigned 65535 * 0.5 = 32767.5 becomes 32767, whereas
    // reading the word as signed would give 0. Signed -1 * 0.5 = -0.5 becomes 0, where rounding
    // down would give -1. The last case is 1000 * 2 - 1024 = 976.
    const Case cases[] = {
        {0.5, 0, true, false, "col * 0 + 65535", 32767},
        {0.5, 0, false, true, "col * 0 - 1", 0},
        {2, -1024, false, true, "col * 0 + 1000", 976},
    };
    for (const auto& c : cases) {
        const std::string file = dir.filePath("r.dcm").toStdString();
        ASSERT_TRUE(writeGrey(file, 2, 2, c.expr, 40, 400, c.slope, c.intercept, c.big, c.sign));
        const auto out = render(file);
        ASSERT_EQ(out.message, "");
        ASSERT_EQ(out.state.DCMIMGBUFFER.size(), 4u);
        EXPECT_EQ(out.state.DCMIMGBUFFER[3], c.expected) << c.expr << " slope " << c.slope;
    }
}

TEST(AsStoredSliceTest, TooShortFileLeavesTheBitmapAlone) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("short.dcm").toStdString();
    ASSERT_TRUE(writeGrey(file, 64, 64, "col", 40, 400));
    // The pixels take 64 * 64 * 2 = 8192 bytes at the end of the file, so removing 5000 leaves the
    // header whole and the pixel data short.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 5000);
    const auto before = std::filesystem::file_size(file);
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // QImage shares its pixels until one copy is written, so this copy stays red even if the call
    // draws into image.
    const QImage original = image;
    AsStoredSliceState state;
    // An application folder without gdcmconv: the file cannot be decompressed either.
    QTemporaryDir noTools;
    EXPECT_EQ(dcmfiletobgra(file, image, {}, state, noTools.path().toStdString()), kNotEnoughImageData);
    EXPECT_EQ(image, original);
    // The failed attempt at decompression must not replace or shorten the user's file.
    EXPECT_EQ(std::filesystem::file_size(file), before);
}

TEST(AsStoredSliceTest, GreyMatchesDcm2pnmWithTheSameWindow) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("ramp.dcm").toStdString();
    // The values run from -6000 to 6285 in steps of 3, while the window covers -1400 to 1600. The
    // comparison thus includes both clipped ends as well as the ramp.
    ASSERT_TRUE(writeGrey(file, 64, 64, "(col * 64 + r) * 3 - 6000", 100, 3000));
    const auto out = render(file);
    ASSERT_EQ(out.message, "");
    const QString pgm = dir.filePath("ramp.pgm");
    QProcess p;
    // Needs dcm2pnm on the search path. Window 1 is the first one stored in the file, the same
    // centre and width that render takes with zero offsets.
    p.start("dcm2pnm", {"--write-8-bit-pnm", "--use-window", "1", QString::fromStdString(file), pgm});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage ref(pgm);
    ASSERT_EQ(ref.size(), QSize(64, 64));
    int worst = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) worst = std::max(worst, std::abs(qGray(ref.pixel(x, y)) - qRed(out.image.pixel(x, y))));
    // One grey level of difference is allowed, since the two programs may round fractions
    // differently.
    EXPECT_LE(worst, 1);
}

// Pixels that are not square are drawn at their physical aspect on a canvas framed square in
// millimetres, and the view geometry and the distance measured on the picture agree with what
// is drawn. The image is bright everywhere, so the bright part of the canvas is the image.
TEST(AsStoredSliceTest, PixelsThatAreNotSquareKeepTheirAspect) {
    struct Case {
        const char* what;
        const char* spacing;  // rows, then columns
        QSize canvas;
        QRect image;
    };
    // In the first case 40 columns of 0.5 mm span 20 mm and 40 rows of 1 mm span 40 mm. A 40 mm
    // square then needs 80 canvas columns, and the image starts at column 20. The second case is
    // the same turned by a quarter, and equal spacing needs no margin.
    const Case cases[] = {
        {"narrow columns", "1 0.5", {80, 40}, {20, 0, 40, 40}},
        {"flat rows", "0.5 1", {40, 80}, {0, 20, 40, 40}},
        {"square", "0.7 0.7", {40, 40}, {0, 0, 40, 40}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.filePath("block.dcm").toStdString();
        ASSERT_TRUE(writeGrey(file, 40, 40, "col * 0 + 1000", 40, 400, 1, 0, false, true, c.spacing));
        const auto out = render(file);
        ASSERT_EQ(out.message, "");
        ASSERT_EQ(out.image.size(), c.canvas);
        for (int y = 0; y < c.canvas.height(); ++y)
            for (int x = 0; x < c.canvas.width(); ++x)
                ASSERT_EQ(qRed(out.image.pixel(x, y)), c.image.contains(x, y) ? 255 : 0) << x << "," << y;

        // The measuring frame is built from the state the drawing left behind, with no turn, zoom
        // or pan, so drawing and measuring are compared on the same header values.
        const MeasuringFrame measure{asStoredFrame(storedImageGeometry(out.state), 0, 1, {}),
                                     {out.state.GDICOMDATA.XYZMM[1], out.state.GDICOMDATA.XYZMM[2]}};
        const Point2D topLeft = picturePointOfPlane(measure.frame, {0, 0}, 768, 768);
        const Point2D bottomRight = picturePointOfPlane(measure.frame, {40, 40}, 768, 768);
        // Canvas positions are scaled to a 768 picture: a left edge at 20 of 80 becomes 192.
        // QRect's right and bottom are the last pixels inside, hence the + 1 for the far edges,
        // which gives 768 * 60 / 80 = 576.
        EXPECT_DOUBLE_EQ(topLeft.x, 768.0 * c.image.left() / c.canvas.width());
        EXPECT_DOUBLE_EQ(topLeft.y, 768.0 * c.image.top() / c.canvas.height());
        EXPECT_DOUBLE_EQ(bottomRight.x, 768.0 * (c.image.right() + 1) / c.canvas.width());
        EXPECT_DOUBLE_EQ(bottomRight.y, 768.0 * (c.image.bottom() + 1) / c.canvas.height());
        // The picture's whole width and height measure the same: the square field of view.
        const double across = *pictureLengthMm(measure, {0, 384}, {768, 384}, 768, 768);
        const double down = *pictureLengthMm(measure, {384, 0}, {384, 768}, 768, 768);
        EXPECT_NEAR(across, down, 1e-9);
    }
}

// A canvas is never larger than the picture needs: a very wide image is drawn smaller, area
// averaged, where the view geometry puts it; a zoom that shows less of it draws it larger.
TEST(AsStoredSliceTest, TheCanvasIsNoLargerThanThePictureNeeds) {
    QTemporaryDir dir;
    const std::string square = dir.filePath("square.dcm").toStdString();
    ASSERT_TRUE(writeGrey(square, 1024, 1024, "col", 512, 1024));
    ASSERT_EQ(render(square).image.size(), QSize(768, 768));
    AsStoredViewport zoomed;
    zoomed.VARZOOMVAL = 2;
    // At zoom 2 the canvas grows to the stored 1024 pixels and no further, although twice 768
    // would be 1536.
    EXPECT_EQ(render(square, zoomed).image.size(), QSize(1024, 1024));

    const std::string file = dir.filePath("wide.dcm").toStdString();
    // A square canvas at full size would have 65535 * 65535 pixels, over four thousand million.
    // The constant value 1000 draws as white, and averaging equal pixels leaves it white.
    ASSERT_TRUE(writeGrey(file, 65535, 4, "col * 0 + 1000", 40, 400));
    auto out = render(file);
    ASSERT_EQ(out.message, "");
    ASSERT_EQ(out.image.size(), QSize(768, 768));
    const PictureFrame frame = asStoredFrame(storedImageGeometry(out.state), 0, 1, {});
    const Point2D top = canvasPointOfPlane(frame, {0, 0}), bottom = canvasPointOfPlane(frame, {65535, 4});
    EXPECT_DOUBLE_EQ(top.x, 0);
    EXPECT_DOUBLE_EQ(bottom.x, 768);
    // At this scale four rows would cover about 4 * 768 / 65535 = 0.05 of a pixel. The geometry
    // widens the strip to one whole row so that it stays visible, and the loop checks that the
    // drawing fills exactly that row in column 300.
    ASSERT_EQ(bottom.y - top.y, 1);
    for (int y = 0; y < 768; ++y)
        EXPECT_EQ(qRed(out.image.pixel(300, y)), y == static_cast<int>(top.y) ? 255 : 0) << y;
}

}  // namespace
}  // namespace qv
