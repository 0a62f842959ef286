// Film pages stored as secondary-capture images in the staging folder: the header the DICOM
// tools read back, the pixel bytes, unique UIDs and names, and no partial file on failure.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "common/DicomReader.h"
#include "common/tests/support/DicomValidation.h"
#include "viewer/film/SecondaryCapture.h"
#include "support/AnalysisTestSupport.h"
#include "support/ManagerTestSupport.h"
#include "tools/ProcessLauncher.h"

using namespace qv;
using namespace qv::test;

namespace {

// A slot whose text needs tidying before it can go into a header: the name has an underscore and
// padding, STUDYTAG has an inner space and trailing dots, and FRAMEOFREFUID ends in a space. The
// tests compare the written header with the tidied forms, so changing a value here means changing
// the expected dump lines too.
VolumeData slotOf() {
    VolumeData v;
    v.PNAME = "ALPHA_BETA  ";
    v.PATID = "ID7";
    v.DOB = "19600102";
    v.SEX = "M";
    v.ACCESSION = "ACC9";
    v.STDATE = "20240304";
    v.STUDYID = "S1";
    v.STUDYDESCRIPT = "Head";
    v.STUDYTAG = "1.2.3 4..";
    v.FRAMEOFREFUID = "1.2.5 ";
    v.XORI = 10;
    v.YORI = 20;
    v.ZORI = -35.5f;
    return v;
}

// A file that cannot be opened gives an empty array, which then fails the caller's size or content
// check.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives an empty string when the header cannot be read. Two unreadable files would therefore
// compare equal, not different.
std::string sopOf(const QString& file) {
    DICOMdata d;
    return readDicomHeader(QFile::encodeName(file).toStdString(), d).headerRead() ? d.SOPUID : std::string();
}

TEST(SecondaryCapture, PageOf800By600IsReadByTheDicomTools) {
    QTemporaryDir dir;
    const QString staging = dir.path() + QLatin1Char('/');
    QImage page(800, 600, QImage::Format_ARGB32);
    // Red follows x, green follows y and blue their sum, so swapped channels, swapped axes or a
    // shifted row change the pixels that are compared below.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) page.setPixel(x, y, qRgba(x % 256, y % 256, (x + y) % 256, 255));
    // Half-transparent on purpose: the colour must come out as 200, 100, 50, neither scaled by the
    // alpha nor blended with a background.
    page.setPixel(0, 0, qRgba(200, 100, 50, 128));

    const SecondaryCaptureResult r = ExportBGRAToDcm(page, slotOf(), 0, staging);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The name is the page index followed by the page number counted from one, which is also the
    // instance number in the header.
    EXPECT_EQ(r.file, staging + QStringLiteral("0-1.dcm"));
    // Hidden files are listed as well, so a temporary file left behind under a dotted name would
    // fail this.
    EXPECT_EQ(QDir(staging).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("0-1.dcm")});

    const QString dump = dcmdumpText(r.file);
    for (const char* expected : {"(0008,0016) UI =SecondaryCaptureImageStorage", "(0008,0060) CS [SC]",
                                 "(0010,0010) PN [ALPHA BETA]", "(0020,000d) UI [1.2.3.4]",
                                 "(0020,0052) UI [1.2.5]", "(0020,0011) IS [99999]", "(0020,0013) IS [1]",
                                 "(0028,0004) CS [RGB]", "(0028,0010) US 600", "(0028,0011) US 800",
                                 "(0018,1100) DS [800.000000]", "(0020,0032) DS [10.000000\\20.000000\\-35.500000]",
                                 "(0020,1041) DS [-35.500000]", "(0008,103e) LO [Secondary Capture]",
                                 "# 1440000, 1 PixelData"})
        EXPECT_TRUE(dump.contains(QLatin1String(expected))) << expected << "\n" << dump.toStdString();
    EXPECT_FALSE(dump.contains(QStringLiteral("(0008,0008)"))) << "no image type";

    // Header, then exactly the RGB bytes, alpha dropped.
    const QByteArray bytes = fileBytes(r.file);
    ASSERT_GT(bytes.size(), 1440000);
    // Pixel data is the last element of the file, so its bytes are the tail: 800 * 600 * 3 =
    // 1440000, already even and therefore without padding.
    const QByteArray pixels = bytes.right(1440000);
    // The second pixel, x = 1 and y = 0, is 1, 0, 1. The length is given explicitly because a zero
    // byte would otherwise end the string early.
    EXPECT_EQ(pixels.left(6), QByteArray("\xC8\x64\x32\x01\x00\x01", 6));

    // dcm2pnm renders it; its picture holds the same pixels.
    const QString ppm = dir.path() + QStringLiteral("/page.ppm");
    ProcessOptions o;
    o.program = "dcm2pnm";
    o.arguments = {QFile::encodeName(r.file).toStdString(), QFile::encodeName(ppm).toStdString()};
    const RunResult run = runProcess(o, std::chrono::seconds(60));
    ASSERT_TRUE(run.ok()) << run.error;
    QImage rendered(ppm);
    ASSERT_EQ(rendered.size(), QSize(800, 600));
    EXPECT_EQ(rendered.pixel(0, 0), qRgb(200, 100, 50));
    // The far corner works out as 31, 87, 118, and it would differ if rows or bytes had slipped
    // anywhere along the image.
    EXPECT_EQ(rendered.pixel(799, 599), qRgb(799 % 256, 599 % 256, (799 + 599) % 256));
}

// A page is a valid secondary capture in its slot's study: the study keeps its date and time,
// the page is dated by its export; RGB pixels carry no rescale or window; a name beyond ASCII
// is written as UTF-8 and said to be.
TEST(SecondaryCapture, PageIsAValidSecondaryCaptureInTheSlotsStudy) {
    QTemporaryDir dir;
    const QString staging = dir.path() + QLatin1Char('/');
    QImage page(8, 6, QImage::Format_RGB32);
    page.fill(qRgb(10, 20, 30));
    VolumeData slot = slotOf();
    slot.studyTime = "081530.25";
    // The name is given as UTF-8 bytes and has no underscores or padding, so tidying leaves it
    // alone and it must come back byte for byte.
    slot.PNAME = "M\xC3\xBCller^J\xC3\xBCrgen";
    // A fixed export time one day after the study date, so the dump shows which dates come from
    // the slot, 20240304, and which from the export, 20240305.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 3, 22));
    const SecondaryCaptureResult r = ExportBGRAToDcm(page, slot, 0, staging, when);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const std::string file = QFile::encodeName(r.file).toStdString();

    const std::vector<std::string> errors = iodErrors(file);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);

    const QString dump = QString::fromStdString(dcmdumpOf(file));
    for (const char* expected : {"(0008,0005) CS [ISO_IR 192]", "(0008,0020) DA [20240304]", "(0008,0030) TM [081530.25]",
                                 "(0008,0021) DA [20240305]", "(0008,0023) DA [20240305]", "(0008,0031) TM [140322]",
                                 "(0008,0033) TM [140322]", "(0008,0064) CS [WSD]", "(0020,0020) CS (no value available)",
                                 "(0008,0090) PN (no value available)"})
        EXPECT_TRUE(dump.contains(QLatin1String(expected))) << expected << "\n" << dump.toStdString();
    for (const char* absent : {"(0028,1050)", "(0028,1051)", "(0028,1052)", "(0028,1053)", "(0028,1054)"})
        EXPECT_FALSE(dump.contains(QLatin1String(absent))) << absent;

    // pydicom decodes the name by the character set the header declares, so this fails if the
    // bytes and the declaration disagree, which a look at the raw bytes alone would not reveal.
    ProcessOptions o;
    o.program = "/usr/bin/python3";
    o.arguments = {"-c", "import sys, pydicom; print(pydicom.dcmread(sys.argv[1]).PatientName)", file};
    o.output = ChildOutput::Relay;
    o.mergeStderr = false;
    std::string name;
    // The callback appends to name by reference, so name has to live until runProcess returns.
    // Standard error is not merged in, which keeps warnings out of the compared text.
    o.onLine = [&name](const std::string& line) { name += line; };
    ASSERT_TRUE(runProcess(o, std::chrono::seconds(60)).ok());
    EXPECT_EQ(name, "M\xC3\xBCller^J\xC3\xBCrgen");
}

TEST(SecondaryCapture, OddPixelCountIsPaddedAndPagesNeverShareUidsOrFiles) {
    QTemporaryDir dir;
    const QString staging = dir.path() + QLatin1Char('/');
    // Nine pixels of three bytes make 27, an odd length, while DICOM values must have an even one.
    // A single zero byte is added, which gives the 28 expected below.
    QImage tiny(3, 3, QImage::Format_RGB32);
    tiny.fill(qRgb(1, 2, 3));
    // One time is shared by the first two exports, so a difference between their UIDs cannot come
    // from the clock.
    const QDateTime when = QDateTime::currentDateTime();

    const SecondaryCaptureResult first = ExportBGRAToDcm(tiny, slotOf(), 4, staging, when);
    ASSERT_TRUE(first.ok()) << first.error.toStdString();
    EXPECT_EQ(QFileInfo(first.file).fileName(), QStringLiteral("4-5.dcm"));
    const QString dump = dcmdumpText(first.file);
    EXPECT_TRUE(dump.contains(QStringLiteral("#  28, 1 PixelData"))) << dump.toStdString();
    QByteArray expected;
    for (int k = 0; k < 9; ++k) expected.append("\x01\x02\x03", 3);
    expected.append('\0');
    EXPECT_EQ(fileBytes(first.file).right(28), expected);
    EXPECT_TRUE(dump.contains(QStringLiteral("(0020,0013) IS [5]")));

    // The same page again in the same instant: the first still waits for the sorter, so the
    // second gets a name of its own, and its own instance UID.
    const SecondaryCaptureResult second = ExportBGRAToDcm(tiny, slotOf(), 4, staging, when);
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    EXPECT_EQ(QFileInfo(second.file).fileName(), QStringLiteral("4-5-1.dcm"));
    const std::string a = sopOf(first.file), b = sopOf(second.file);
    // An unreadable first file would give an empty UID, and the comparisons with it would then
    // prove nothing.
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // DICOM allows at most 64 characters in a UID.
    EXPECT_LE(a.size(), 64u);
    EXPECT_LE(b.size(), 64u);
    // Another page of another second: a different instance UID as well.
    const SecondaryCaptureResult later = ExportBGRAToDcm(tiny, slotOf(), 0, staging, when.addMSecs(1500));
    ASSERT_TRUE(later.ok());
    EXPECT_NE(sopOf(later.file), a);
}

TEST(SecondaryCapture, FailedWriteLeavesNothingInStaging) {
    QTemporaryDir dir;
    // The folder is never created here, and the export must fail without making it.
    const QString staging = dir.path() + QStringLiteral("/missing/");
    QImage page(4, 4, QImage::Format_RGB32);
    page.fill(Qt::white);
    const SecondaryCaptureResult r = ExportBGRAToDcm(page, slotOf(), 0, staging);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(QDir(staging).exists());

    // A record the writer refuses (a UID over 64 characters) leaves nothing either.
    ASSERT_TRUE(QDir().mkpath(staging));
    VolumeData slot = slotOf();
    slot.STUDYTAG = std::string(70, '1');  // longer than a UID may be
    const SecondaryCaptureResult refused = ExportBGRAToDcm(page, slot, 0, staging);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(QDir(staging).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// This overload picks the patient by slot index from the viewer state. Slot 2 gets a name of its
// own so that the header shows which slot was used, and the page index 1 that follows it gives the
// file name 1-2.dcm.
TEST(SecondaryCapture, PageTakesThePatientOfTheChosenViewerSlot) {
    QTemporaryDir dir;
    const QString staging = dir.path() + QLatin1Char('/');
    auto viewer = std::make_unique<ViewerState>();
    viewer->VISUALVOL[2] = slotOf();
    viewer->VISUALVOL[2].PNAME = "SLOT_THREE";
    QImage page(2, 2, QImage::Format_RGB32);
    page.fill(Qt::black);
    const SecondaryCaptureResult r = ExportBGRAToDcm(page, *viewer, 2, 1, staging);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(QFileInfo(r.file).fileName(), QStringLiteral("1-2.dcm"));
    EXPECT_TRUE(dcmdumpText(r.file).contains(QStringLiteral("(0010,0010) PN [SLOT THREE]")));
    // Slot numbers just outside the range are refused with an error result. The file count below
    // confirms that they wrote nothing.
    for (int outside : {-1, 8}) EXPECT_FALSE(ExportBGRAToDcm(page, *viewer, outside, 0, staging).ok());
    EXPECT_EQ(QDir(staging).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(SecondaryCapture, NamesAndUidsAreTidied) {
    struct Case {
        std::string in, name, uid;
    };
    // For a name, underscores turn into spaces and trailing spaces go. For a UID, each space turns
    // into a dot and then one trailing dot is dropped, no more: three spaces become three dots and
    // end as two, and "1.2.." keeps one of its dots. Underscores stay in a UID, and empty input
    // stays empty in both.
    const Case cases[] = {
        {"ALPHA_BETA  ", "ALPHA BETA", "ALPHA_BETA."},
        {"", "", ""},
        {"   ", "", ".."},
        {"1.2.3 ", "1.2.3", "1.2.3"},
        {"1.2..", "1.2..", "1.2."},
        {"1 2 3", "1 2 3", "1.2.3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(secondaryCapturePatientName(c.in), c.name) << c.in;
        EXPECT_EQ(tidiedUid(c.in), c.uid) << c.in;
    }
}

}  // namespace
