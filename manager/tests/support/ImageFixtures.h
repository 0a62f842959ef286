#pragma once
// Small DICOM images written at test time, and file times set back so that a test need not
// wait for files to rest.
#include <QString>
#include <array>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

struct ImageSpec {
    std::string patient = "DOE^JOHN";
    std::string patientId;  // empty: the writer's "NO ID"
    std::string date = "20200101";
    std::string accession;
    std::string series = "T1";
    std::string study = "1.2.826.0.1.3680043.2.1125.1";
    std::string seriesUid;  // empty: the study's UID and the series number
    std::string sopPrefix = "1.2.826.0.1.3680043.2.1125.2.";  // the writer appends the image number
    int seriesNumber = 1;
    int imageNumber = 1;
    std::array<double, 3> position{0, 0, 0};
    std::array<double, 6> cosines{1, 0, 0, 0, 1, 0};
    int width = 8;
    int height = 8;
    std::array<double, 2> spacing{1, 1};  // column, row (mm)
    int frames = 1;
};

// Writes a complete file; false when the writer refuses.
bool writeImage(const QString& path, const ImageSpec& spec);
// Rewrites text elements of a file, "(gggg,eeee)" and the value's bytes, as a peer writing in
// another character set would have written them; (0008,0005) becomes characterSet, or goes when
// that is empty. False when dcmodify fails.
bool writeTexts(const QString& path, const std::string& characterSet,
                const std::vector<std::pair<std::string, std::string>>& values);
// Sets the file's modification time the given number of seconds back.
void backdate(const QString& path, int seconds);
// The SOP Instance UID and whether the pixel data are all there.
struct ReadBack {
    bool header = false;
    bool complete = false;
    std::string sop;
    int imageNumber = 0;
};
ReadBack readBack(const QString& path);

}  // namespace qv::test
