/*
 * Makes small 16-bit CT images for tests, changes their texts or file times, and reads back what a
 * test needs to recognise them. Writing and reading both go through DICOMdata, the one filled from
 * an ImageSpec, the other reduced to a ReadBack. Text changes are left to dcmodify, working on a
 * file that already exists.
 */
#include "ImageFixtures.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "common/DicomReader.h"
#include "common/DicomWriter.h"
#include "tools/ProcessLauncher.h"

namespace qv::test {

bool writeImage(const QString& path, const ImageSpec& spec) {
    DICOMdata d;
    d.LITTLE_ENDIAN_ = 1;
    d.PATIENTNAME = spec.patient;
    d.PATIENTID = spec.patientId;
    d.STUDYDATE = spec.date;
    d.ACCESSION = spec.accession;
    d.SERIENAME = spec.series;
    d.STUDYTAG = spec.study;
    // With the default study and series number 1 this gives "1.2.826.0.1.3680043.2.1125.1.1".
    d.SERIETAG = spec.seriesUid.empty() ? spec.study + "." + std::to_string(spec.seriesNumber) : spec.seriesUid;
    d.SOPUID = spec.sopPrefix;
    d.SERIESNUM = spec.seriesNumber;
    d.IMAGENUM = spec.imageNumber;
    d.MODALITY = "CT";
    // The arrays of DICOMdata are filled from index 1, those of the spec from 0, hence the shift
    // here and below.
    for (int i = 0; i < 3; ++i) d.XYZLOC[i + 1] = spec.position[i];
    for (int i = 0; i < 6; ++i) d.XYZXYZ[i + 1] = spec.cosines[i];
    d.XYZDIM[1] = spec.width;
    d.XYZDIM[2] = spec.height;
    d.XYZDIM[3] = 1;
    d.XYZMM[1] = spec.spacing[0];
    d.XYZMM[2] = spec.spacing[1];
    d.ALLOCBITS_PER_PIXEL = 16;
    d.STOREDBITS_PER_PIXEL = 16;
    d.SAMPLESPERPIXEL = 1;
    d.FRAMES = spec.frames;
    // Two bytes per pixel: the default 8 by 8 image with one frame takes 128 bytes.
    d.IMAGESZ = spec.width * spec.height * 2 * spec.frames;
    std::vector<uint8_t> pixels(static_cast<size_t>(d.IMAGESZ));
    // The image number shifts the pattern, so neighbouring images differ in their pixels too:
    // image 1 starts 1, 8, 15 and image 2 starts 2, 9, 16, wrapping at 256.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + spec.imageNumber);
    int32_t lsz = 0;
    return WRITE_DICOM(QFile::encodeName(path).toStdString(), d, lsz, true, pixels);
}

bool writeTexts(const QString& path, const std::string& characterSet,
                const std::vector<std::pair<std::string, std::string>>& values) {
    ProcessOptions options;
    options.program = "/usr/bin/dcmodify";
    // Arguments reach dcmodify as bytes, so the values keep their encoding.
    options.arguments = {"-nb", "-imt"};
    // Because of -imt, erasing the element also succeeds in a file that does not have it.
    if (characterSet.empty())
        options.arguments.insert(options.arguments.end(), {"-e", "(0008,0005)"});
    else
        options.arguments.insert(options.arguments.end(), {"-i", "(0008,0005)=" + characterSet});
    for (const auto& [tag, bytes] : values) options.arguments.insert(options.arguments.end(), {"-i", tag + "=" + bytes});
    options.arguments.push_back(QFile::encodeName(path).toStdString());
    return runProcess(options, std::chrono::seconds(60)).ok();
}

void backdate(const QString& path, int seconds) {
    QFile f(path);
    // ReadWrite keeps the content, where WriteOnly would empty the file; if it cannot be opened,
    // its time stays as it was.
    if (!f.open(QIODevice::ReadWrite)) return;
    f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
}

ReadBack readBack(const QString& path) {
    ReadBack r;
    DICOMdata d;
    r.header = readDicomHeader(QFile::encodeName(path).toStdString(), d).headerRead();
    // UIDs of odd length carry a padding byte.
    r.sop = d.SOPUID;
    while (!r.sop.empty() && (r.sop.back() == '.' || r.sop.back() == '\0' || r.sop.back() == ' ')) r.sop.pop_back();
    r.imageNumber = d.IMAGENUM;
    // The pixel data must end within the file, so one cut short by a single byte is incomplete.
    // The sum is formed in long long so that large offsets do not overflow.
    r.complete = r.header && d.IMAGESZ > 0 &&
                 static_cast<long long>(d.IMAGESTART) + d.IMAGESZ <= QFileInfo(path).size();
    return r;
}

}  // namespace qv::test
