/*
 * Checks the DICOM header record: the values it starts with, what CLEAR_DICOM_DATA puts back, the
 * filter for letters and digits, and the UIDs built into the program. A new record and a cleared
 * one must both be free of anything from an earlier file, since one record can serve several
 * reads. The UID test works on the constants alone.
 */
#include <gtest/gtest.h>

#include "common/DicomData.h"
#include "common/DicomUids.h"

namespace qv {
namespace {

TEST(DicomData, ClearedRecordDescribesOneBigEndianSixteenBitVoxel) {
    DICOMdata d;
    // The arrays are used from index 1, as in XYZDIM[1] for the columns.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(d.XYZDIM[i], 1);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(d.XYZMM[i], 1.0);
    EXPECT_EQ(d.ALLOCBITS_PER_PIXEL, 16);
    EXPECT_EQ(d.LITTLE_ENDIAN_, 0);
    EXPECT_EQ(d.INTENSCALE, 1.0f);
    EXPECT_EQ(d.INTENINTERCEPT, 0.0f);
    EXPECT_EQ(d.MONOCHROME, 2);
    EXPECT_EQ(d.FRAMES, 1);
    EXPECT_EQ(d.SIEMENSMOSAICX, 1);
    EXPECT_EQ(d.SIEMENSMOSAICY, 1);
    EXPECT_EQ(d.SIEMENSINTERLEAVED, 2);
    EXPECT_EQ(d.PATIENTNAME, "NO NAME");
    EXPECT_EQ(d.IMAGETYPE, "ORIGINAL\\PRIMARY\\OTHER");
    EXPECT_EQ(d.SOPUID, DEFAULTSOPINSTANCEUID);
    EXPECT_EQ(d.ICUID, IMPLEMENTATIONCLASSUID);
}

// A reused record must not lend the previous file's maker or description to the next.
TEST(DicomData, ClearResetsEveryFieldIncludingFormerlyKeptOnes) {
    DICOMdata d;
    // Each field gets a value that differs from its cleared one, so a field that CLEAR_DICOM_DATA
    // passes over shows below.
    d.MANUFACTURER = "SIEMENS";
    d.PATIENTPOS = "HFS";
    d.PHILIPSSLICEORIENT = "TRANSVERSAL";
    d.STUDDESCRIPT = "Head";
    d.IMAGESZ = 524288;
    d.ANGULATIONX = d.ANGULATIONY = d.ANGULATIONZ = 3.5f;
    d.CTPITCH = 0.9f;
    d.CTPATIENTORIENT = "L\\P";
    d.characterSet = "ISO_IR 100";
    d.XYZXYZ[6] = 1.0;
    CLEAR_DICOM_DATA(d);
    EXPECT_TRUE(d.MANUFACTURER.empty());
    EXPECT_TRUE(d.PATIENTPOS.empty());
    EXPECT_TRUE(d.PHILIPSSLICEORIENT.empty());
    EXPECT_TRUE(d.STUDDESCRIPT.empty());
    EXPECT_TRUE(d.CTPATIENTORIENT.empty());
    EXPECT_TRUE(d.characterSet.empty());
    EXPECT_EQ(d.IMAGESZ, 0);
    EXPECT_EQ(d.ANGULATIONX, 0.0f);
    EXPECT_EQ(d.CTPITCH, 0.0f);
    EXPECT_EQ(d.XYZXYZ[6], 0.0);
}

TEST(DicomData, AlphanumericFilter) {
    struct Case { const char* in; const char* out; };
    for (const Case& c : {Case{"Ab-1.2 x_Z9", "Ab12xZ9"}, Case{"", ""}, Case{"...", ""}}) {
        std::string s = c.in;
        APLHANUMERICSTRDICOM(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(DicomData, UidsAreValidAndLeaveRoomForSuffixes) {
    for (std::string_view uid : {GENERATEDUIDROOT, IMPLEMENTATIONCLASSUID, DEFAULTSOPINSTANCEUID}) {
        // DICOM allows a UID at most 64 characters, made of digits and dots.
        EXPECT_LE(uid.size(), 64u);
        EXPECT_EQ(uid.find_first_not_of("0123456789."), std::string_view::npos);
        // Every component is a number without a leading zero.
        std::size_t start = 0;
        // Walks the components between the dots; the last has no dot behind it and runs to the
        // end. A lone "0" is valid, "01" is not.
        for (;;) {
            const std::size_t dot = uid.find('.', start);
            const std::string_view part = uid.substr(start, dot == std::string_view::npos ? uid.npos : dot - start);
            EXPECT_FALSE(part.empty()) << uid;
            EXPECT_FALSE(part.size() > 1 && part[0] == '0') << uid;
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
    }
    // 64 - 44 leaves at least 20 characters for what is added to the root, its dot included.
    EXPECT_LE(GENERATEDUIDROOT.size(), 44u);
    // One root of our own serves every UID the system makes.
    EXPECT_EQ(IMPLEMENTATIONCLASSUID.substr(0, GENERATEDUIDROOT.size() + 1), std::string(GENERATEDUIDROOT) + ".");
    // The dot belongs to the comparison: without it a root ending in 11 would also match a UID
    // that goes on with 114.
    EXPECT_EQ(DEFAULTSOPINSTANCEUID.substr(0, GENERATEDUIDROOT.size() + 1), std::string(GENERATEDUIDROOT) + ".");
}

}  // namespace
}  // namespace qv
