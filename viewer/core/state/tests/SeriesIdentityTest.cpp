/*
 * Follows the texts that identify a series from a DICOM header into a slot, on to a second slot
 * and out into the header of a new series, and checks that clearing a slot empties them. One table
 * of member pointers drives both tests, so each field is set, copied and compared by the same
 * code.
 */
#include <gtest/gtest.h>

#include <string>

#include "viewer/core/state/VolumeData.h"

namespace qv {
namespace {

// Each identity field with the header field it is read from; `sameStudy` marks the patient
// and study fields that a new series written into the loaded series' study takes over.
struct IdentityField {
    const char* name;
    // Pointers to members let one loop reach the same field in any object; VolumeData accepts them
    // because it derives from SeriesIdentity.
    std::string SeriesIdentity::*field;
    std::string DICOMdata::*header;
    bool sameStudy;
};
// A field missing here is tested by neither test, so a new identity field needs its row, with
// sameStudy deciding whether writePatientAndStudy must copy it.
const IdentityField kIdentityFields[] = {
    {"PNAME", &SeriesIdentity::PNAME, &DICOMdata::PATIENTNAME, true},
    {"STDATE", &SeriesIdentity::STDATE, &DICOMdata::STUDYDATE, true},
    {"SERNAME", &SeriesIdentity::SERNAME, &DICOMdata::SERIENAME, false},
    {"PATID", &SeriesIdentity::PATID, &DICOMdata::PATIENTID, true},
    {"ACCESSION", &SeriesIdentity::ACCESSION, &DICOMdata::ACCESSION, true},
    {"DOB", &SeriesIdentity::DOB, &DICOMdata::PATBIRTHDAY, true},
    {"SEX", &SeriesIdentity::SEX, &DICOMdata::PATSEX, true},
    {"SOPUID", &SeriesIdentity::SOPUID, &DICOMdata::SOPUID, false},
    {"FRAMEOFREFUID", &SeriesIdentity::FRAMEOFREFUID, &DICOMdata::FRAMEOFREF, false},
    {"STUDYTAG", &SeriesIdentity::STUDYTAG, &DICOMdata::STUDYTAG, false},
    {"SERIETAG", &SeriesIdentity::SERIETAG, &DICOMdata::SERIETAG, false},
    {"STUDYID", &SeriesIdentity::STUDYID, &DICOMdata::STUDYID, true},
    {"STUDYDESCRIPT", &SeriesIdentity::STUDYDESCRIPT, &DICOMdata::STUDDESCRIPT, true},
    {"studyTime", &SeriesIdentity::studyTime, &DICOMdata::STUDYTIME, true},
};

// A header whose every identity field holds a text of its own.
DICOMdata distinctHeader() {
    DICOMdata header;
    // Each text contains its field's name, so two fields swapped on the way are noticed.
    for (const IdentityField& f : kIdentityFields) header.*f.header = std::string("value of ") + f.name;
    return header;
}

TEST(SeriesIdentity, EveryFieldGoesFromTheHeaderThroughBothSlotsIntoTheStudysNewSeries) {
    const DICOMdata header = distinctHeader();
    VolumeData loaded;
    loaded.identity() = seriesIdentityOf(header);
    loaded.MODALITY = "MR";
    VolumeData copy;
    copy.identity() = loaded.identity();
    DICOMdata written;
    // Keeps the state before writing: series fields such as SERNAME must still equal it
    // afterwards.
    const DICOMdata before = written;
    writePatientAndStudy(copy, written);
    for (const IdentityField& f : kIdentityFields) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(loaded.*f.field, header.*f.header);
        EXPECT_EQ(copy.*f.field, header.*f.header);
        EXPECT_EQ(written.*f.header, f.sameStudy ? header.*f.header : before.*f.header);
    }
    EXPECT_TRUE(copy.MODALITY.empty()) << "only the identity is copied";
}

TEST(SeriesIdentity, ClearingASlotEmptiesEveryIdentityFieldAndKeepsTheManufacturer) {
    VolumeData v;
    v.identity() = seriesIdentityOf(distinctHeader());
    v.MANUFACTURER = "SIEMENS";
    ClearVisualVol(v, 0);
    // Every field was filled above, so an empty one was really cleared.
    for (const IdentityField& f : kIdentityFields) EXPECT_TRUE((v.*f.field).empty()) << f.name;
    EXPECT_EQ(v.MANUFACTURER, "SIEMENS");
}

}  // namespace
}  // namespace qv
