/*
 * Turns a fixed table of confusable series into image files in a staging folder, and tells
 * afterwards which images a set of files holds. The link between the two is the instance number:
 * no two images of the table share one, so a number read back from a file leads to one series.
 */
#include "support/LookAlikeSeries.h"

#include "support/ImageFixtures.h"

namespace qv::test {

const std::vector<LookAlikeSeries>& lookAlikeSeries() {
    // The last two columns give the number ranges, 1 to 3, 4 to 5, 11 to 14 and so on, 30 images
    // in all. A new row needs a range that overlaps none of these.
    static const std::vector<LookAlikeSeries> series{
        {"DOE^JOHN", "P1", "20240101", "A1", "AX", 2, "1.2.826.0.1.3680043.2.1125.30.1.2", 1, 3},
        {"DOE^JOHN", "P1", "20240101", "A1", "LOC", 1, "1.2.826.0.1.3680043.2.1125.30.1.1", 4, 2},
        {"DOE^JOHN", "P1", "20240301", "B1", "AX", 2, "1.2.826.0.1.3680043.2.1125.30.2.2", 11, 4},
        {"ROE^ANN", "Q1", "20240101", "C1", "CBV", 5, "1.2.826.0.1.3680043.2.1125.30.3.5", 21, 3},
        {"ROE^ANN", "Q1", "20240101", "C1", "CBV", 5, "1.2.826.0.1.3680043.2.1125.30.3.6", 31, 3},
        {"ZED^ZOE", "R1", "20240101", "D1", "T2", 2, "1.2.826.0.1.3680043.2.1125.30.4.2", 41, 3},
        {"ZED^ZOE", "R1", "20240101", "D1", "T1", 3, "1.2.826.0.1.3680043.2.1125.30.4.3", 44, 2},
        {"SMITH^JO", "S1", "20240101", "E1", "CT", 1, "1.2.826.0.1.3680043.2.1125.30.5.1", 51, 2},
        {"SMITH^JO", "S2", "20240101", "F1", "CT", 1, "1.2.826.0.1.3680043.2.1125.30.6.1", 61, 3},
        {"", "G1", "20240101", "", "AX", 2, "1.2.826.0.1.3680043.2.1125.30.7.2", 71, 2},
        {"", "J1", "20240101", "", "AX", 2, "1.2.826.0.1.3680043.2.1125.30.8.2", 81, 3},
    };
    return series;
}

int stageLookAlikeSeries(const QString& staging) {
    int staged = 0;
    for (const LookAlikeSeries& s : lookAlikeSeries())
        for (int k = 0; k < s.count; ++k) {
            ImageSpec spec;
            spec.patient = s.patient;
            spec.patientId = s.patientId;
            spec.date = s.date;
            spec.accession = s.accession;
            // Built from patient ID and date, so P1's "AX" and "LOC" of 20240101 share a study
            // while its "AX" of 20240301 belongs to another.
            spec.study = std::string("1.2.826.0.1.3680043.2.1125.31.") + s.patientId + "." + s.date;
            spec.series = s.name;
            spec.seriesNumber = s.number;
            spec.seriesUid = s.uid;
            // With the image number appended, image 3 of the first series ends in ".30.1.2.3".
            spec.sopPrefix = std::string(s.uid) + ".";
            spec.imageNumber = s.first + k;
            spec.position = {0, 0, static_cast<double>(k)};
            // The folder is joined as it stands, so staging must end in "/". Zero padding makes
            // name order equal table order: 001.dcm to 003.dcm are the first series, 004.dcm
            // starts the second.
            const QString file = staging + QStringLiteral("%1.dcm").arg(++staged, 3, 10, QLatin1Char('0'));
            if (!writeImage(file, spec)) return -1;
            backdate(file, 10);
        }
    return staged;
}

std::set<int> imagesOf(const QStringList& files) {
    std::set<int> images;
    // A set drops repeats, so two files of one image count once; compare the number of files as
    // well where that matters.
    for (const QString& f : files) images.insert(readBack(f).imageNumber);
    return images;
}

}  // namespace qv::test
