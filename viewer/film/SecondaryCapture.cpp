/*
 * Turns a rendered picture into a secondary-capture DICOM file and leaves it in the staging
 * folder. The form taking a viewer slot checks the index and hands that slot's volume to the main
 * form, which converts the picture, has a complete record built from the volume, packs the pixels
 * as RGB bytes, writes them under a reserved name and publishes the file last. The record's size
 * field governs the pixel buffer, so the two must change together. The one piece of shared state
 * is a process-wide counter that feeds the instance UIDs.
 */
#include "viewer/film/SecondaryCapture.h"

#include <QFile>
#include <atomic>
#include <span>
#include <vector>

#include "common/DicomUids.h"
#include "common/DicomWriter.h"
#include "manager/store/StagingHandOver.h"

namespace qv {

namespace {

// The constructor gives the usual defaults; a picture's record starts from nothing instead,
// so that for example no image type is written.
void zeroRecord(DICOMdata& d) {
    d.XYZDIM.fill(0);
    d.XYZMM.fill(0.0);
    d.INTENSCALE = 0;
    d.SIEMENSINTERLEAVED = 0;
    d.SIEMENSMOSAICX = 0;
    d.SIEMENSMOSAICY = 0;
    d.SERIESNUM = 0;
    d.IMAGENUM = 0;
    d.MONOCHROME = 0;
    d.SAMPLESPERPIXEL = 0;
    d.ALLOCBITS_PER_PIXEL = 0;
    d.STOREDBITS_PER_PIXEL = 0;
    d.FRAMES = 0;
    d.NBACQSER = 0;
    d.NBIMGACQ = 0;
    for (std::string* s : {&d.STUDYTIME, &d.ACQTIME, &d.IMGTIME, &d.PATIENTNAME, &d.PATIENTID, &d.STUDYDATE,
                           &d.MODALITY, &d.PATBIRTHDAY, &d.PATSEX, &d.SOPUID, &d.ICUID, &d.MEDIAUID, &d.ACCESSION,
                           &d.IMAGETYPE})
        s->clear();
}

// Pages exported within one millisecond still get different instance UIDs. Process-wide on
// purpose: every export of this program draws from it.
uint32_t nextSequence() {
    // Atomic, so that two threads exporting at once cannot draw the same number.
    static std::atomic<uint32_t> counter{0};
    return counter.fetch_add(1);
}

}  // namespace

std::string secondaryCapturePatientName(const std::string& name) {
    std::string out = name;
    // Underscores are replaced before the trimming, so trailing ones vanish too: "ALPHA_ONE_"
    // becomes "ALPHA ONE". A name of nothing but underscores ends up empty.
    for (char& c : out)
        if (c == '_') c = ' ';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string tidiedUid(const std::string& uid) {
    std::string out = uid;
    // At most one character goes, and the empty check keeps back() valid: "1.2.3 " gives "1.2.3",
    // and "1.2 3" becomes "1.2.3" in the loop below.
    if (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
    for (char& c : out)
        if (c == ' ') c = '.';
    return out;
}

DICOMdata secondaryCaptureRecord(const VolumeData& S, int32_t width, int32_t height, int32_t FPOS,
                                 const QDateTime& when, uint32_t sequence) {
    DICOMdata d;
    zeroRecord(d);
    d.MEDIAUID = "1.2.840.10008.5.1.4.1.1.7";
    // Has to run before the next three assignments, so that the tidied name and UIDs are the ones
    // that stay in the record.
    writePatientAndStudy(S, d);
    d.PATIENTNAME = secondaryCapturePatientName(S.PNAME);
    d.STUDYTAG = tidiedUid(S.STUDYTAG);
    d.FRAMEOFREF = tidiedUid(S.FRAMEOFREFUID);
    // The study keeps its own date and time; the page is dated by its export. A page is a
    // workstation's picture of the images: Conversion Type WSD.
    const std::string clock = when.time().toString(QStringLiteral("HHmmss")).toStdString();
    d.contentDate = when.date().toString(QStringLiteral("yyyyMMdd")).toStdString();
    d.ACQTIME = clock;
    d.IMGTIME = clock;
    d.conversionType = "WSD";

    // Unique and at most 64 characters with the writer's page number behind: the series UID
    // carries the second of the export (pages of one send share it while the clock stays in
    // that second), the instance UID the millisecond and a sequence digit.
    const std::string root = std::string(GENERATEDUIDROOT) + ".";
    const std::string N = std::to_string(kSecondaryCaptureSeries);
    const long long ms = when.toMSecsSinceEpoch();
    d.SERIETAG = root + N + "." + std::to_string(ms / 1000) + ".2";
    // Multiplying by ten frees the last digit for the sequence: at millisecond 1700000000123,
    // sequence 27 gives 17000000001237. Different milliseconds therefore never overlap. The
    // closing dot is there for the page number the writer adds.
    d.SOPUID = root + std::to_string(ms * 10 + sequence % 10) + ".";

    d.MODALITY = "SC";
    d.SERIENAME = "Secondary Capture";
    d.SERIESNUM = kSecondaryCaptureSeries;
    d.IMAGENUM = FPOS + 1;
    // The dimension, spacing, orientation and position arrays are filled from index 1; index 0 is
    // not used here.
    d.XYZDIM[1] = width;
    d.XYZDIM[2] = height;
    d.XYZDIM[3] = 1;
    d.XYZDIM[4] = 1;
    d.XYZMM[1] = d.XYZMM[2] = d.XYZMM[3] = 1.0;
    const double cosines[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i) d.XYZXYZ[i + 1] = cosines[i];
    d.XYZLOC[1] = S.XORI;
    d.XYZLOC[2] = S.YORI;
    d.XYZLOC[3] = S.ZORI;
    // Cross product of the row and column directions, the slice normal. With the cosines above it
    // is (0, 0, 1), so LOCATION equals the volume's ZORI.
    const double n[3] = {d.XYZXYZ[2] * d.XYZXYZ[6] - d.XYZXYZ[3] * d.XYZXYZ[5],
                         d.XYZXYZ[3] * d.XYZXYZ[4] - d.XYZXYZ[1] * d.XYZXYZ[6],
                         d.XYZXYZ[1] * d.XYZXYZ[5] - d.XYZXYZ[2] * d.XYZXYZ[4]};
    d.LOCATION = n[0] * d.XYZLOC[1] + n[1] * d.XYZLOC[2] + n[2] * d.XYZLOC[3];
    d.FRAMES = 1;
    d.SAMPLESPERPIXEL = 3;
    // Colours interleaved pixel by pixel, which is the order in which ExportBGRAToDcm fills its
    // buffer.
    d.PLANARCONFIG = 0;
    d.ALLOCBITS_PER_PIXEL = 8;
    d.STOREDBITS_PER_PIXEL = 8;
    d.MININTENSITY = 0;
    d.MAXINTENSITY = 16777215;
    d.WINDOWCENTER = 1024;
    d.WINDOWWIDTH = 2048;
    d.INTENINTERCEPT = -1.0f;
    d.INTENSCALE = 1.0f;
    d.TR = d.TE = d.TI = 0;
    d.LITTLE_ENDIAN_ = 1;
    d.IMAGESTART = 0;
    const long long bytes = static_cast<long long>(width) * height * 3;
    // Rounded up to an even length: a 3 × 3 page has 27 bytes and gets 28. The narrowing to 32
    // bits relies on the caller's size limit.
    d.IMAGESZ = static_cast<int32_t>(bytes + (bytes % 2));
    return d;
}

SecondaryCaptureResult ExportBGRAToDcm(const QImage& ABGRA, const VolumeData& slot, int32_t FPOS,
                                       const QString& stagingFolder, const QDateTime& when) {
    SecondaryCaptureResult result;
    // One 32-bit format for whatever comes in, so that each row below can be read as QRgb values.
    const QImage page = ABGRA.convertToFormat(QImage::Format_ARGB32);
    const int32_t width = page.width();
    const int32_t height = page.height();
    // The largest count let through is 2147483645; with its padding byte it is 2147483646, which
    // still fits the 32-bit IMAGESZ.
    if (page.isNull() || static_cast<long long>(width) * height * 3 >= 0x7FFFFFFE) {
        result.error = QStringLiteral("Unable to store an empty or oversized page");
        return result;
    }
    const DICOMdata record = secondaryCaptureRecord(slot, width, height, FPOS, when, nextSequence());

    // Zero-filled, so the padding byte of an odd-sized page is 0 without further work.
    std::vector<uint8_t> pixels(static_cast<std::size_t>(record.IMAGESZ), 0);
    std::size_t k = 0;
    for (int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int32_t x = 0; x < width; ++x) {
            // Alpha is dropped, not blended.
            pixels[k++] = static_cast<uint8_t>(qRed(row[x]));
            pixels[k++] = static_cast<uint8_t>(qGreen(row[x]));
            pixels[k++] = static_cast<uint8_t>(qBlue(row[x]));
        }
    }

    const QString name = QStringLiteral("%1-%2.dcm").arg(FPOS).arg(FPOS + 1);
    // The page is written under the reserved name and gets its final one only after a complete
    // write.
    const QString hidden = reserveStagingFile(stagingFolder, name);
    if (hidden.isEmpty()) {
        result.error = QStringLiteral("Unable to write into ") + stagingFolder;
        return result;
    }
    int32_t headerLength = 0;
    if (!WRITE_DICOM(QFile::encodeName(hidden).toStdString(), record, headerLength, true, pixels)) {
        QFile::remove(hidden);
        result.error = QStringLiteral("Unable to write the page ") + name;
        return result;
    }
    // A failure here reaches the caller through result.error, the only thing ok() looks at.
    result.file = publishStaged(hidden, stagingFolder, name, &result.error);
    return result;
}

SecondaryCaptureResult ExportBGRAToDcm(const QImage& ABGRA, const ViewerState& viewer, int32_t VPOS, int32_t FPOS,
                                       const QString& stagingFolder) {
    // Checked before the cast below, which would turn a negative slot into a huge index.
    if (VPOS < 0 || VPOS >= kViewports) {
        SecondaryCaptureResult refused;
        refused.error = QStringLiteral("No viewer slot %1").arg(VPOS);
        return refused;
    }
    return ExportBGRAToDcm(ABGRA, viewer.VISUALVOL[static_cast<std::size_t>(VPOS)], FPOS, stagingFolder);
}

}  // namespace qv
