// Bringing maps back to the full grid and writing them as DICOM files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "common/DicomReader.h"
#include "perfusion/MapExport.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

TEST(MapExport, PixelValuesAreTenfoldRoundedToEvenAndClamped) {
    struct Case {
        float value;
        int16_t pixel;
    };
    const Case cases[] = {{3.14f, 31}, {2.25f, 22}, {0.04f, 0}, {-1.26f, -13}, {5000.0f, 32767}, {-4000.0f, -32768},
                          {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(mapPixel(c.value), c.pixel) << c.value;
}

TEST(MapExport, FileNamePartsStayInsideTheFolder) {
    struct Case {
        std::string text, part;
    };
    const Case cases[] = {{"DOE^JOHN ", "DOE_JOHN"}, {"A.B.", "A_B"}, {"../../etc/x", "______etc_x"},
                          {"2024.01.02", "2024_01_02"}, {"a\\b\nc", "a_b_c"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(fileNamePart(c.text), c.part);
}

TEST(MapExport, UidValidity) {
    struct Case {
        std::string uid;
        bool valid;
    };
    const Case cases[] = {{"1.2.840.10008.5.1.4.1.1.4", true}, {"1.02.3", false}, {"1..3", false}, {"1.2.", false},
                          {"1.2.a", false}, {"0.1", true}, {std::string(65, '1'), false}, {std::string(64, '1'), true}};
    for (const Case& c : cases) EXPECT_EQ(isValidUid(c.uid), c.valid) << c.uid;
}

// From 4 x 3 onto 8 x 6: even voxels are the source's, odd ones interpolated, every slice filled.
TEST(MapExport, DoublingInterpolatesEverySlice) {
    HemoraState state;
    VolumeSlot& small = state.VISUALVOL[4];
    VolumeSlot& large = state.VISUALVOL[0];
    small.XDIM = 4;
    small.YDIM = 3;
    small.ZDIM = large.ZDIM = 2;
    large.XDIM = 8;
    large.YDIM = 6;
    std::vector<float> A(24);
    for (std::size_t k = 0; k < A.size(); ++k) A[k] = static_cast<float>(k);
    std::vector<float> B(96, 0.0f);
    DOUBLEVOL32(state, 4, 0, A, B);
    for (int z = 0; z < 2; ++z) {
        for (int k = 0; k < 2; ++k) {
            for (int l = 0; l < 3; ++l) {
                EXPECT_EQ(B[(z * 6 + 2 * k) * 8 + 2 * l], A[(z * 3 + k) * 4 + l]) << z << k << l;
                EXPECT_FLOAT_EQ(B[(z * 6 + 2 * k + 1) * 8 + 2 * l + 1],
                                0.25f * (A[(z * 3 + k) * 4 + l] + A[(z * 3 + k) * 4 + l + 1] + A[(z * 3 + k + 1) * 4 + l] +
                                         A[(z * 3 + k + 1) * 4 + l + 1]));
            }
        }
        EXPECT_EQ(B[(z * 6 + 5) * 8 + 3], 0.0f);  // beyond the last interpolated cell
    }
}

// A state that writes maps into dir, with slot 0 one transversal slice of X x Y pixels.
struct OneSliceExport {
    HemoraState state;
    std::ostringstream out;
    VolumeSlot& slot = state.VISUALVOL[0];

    OneSliceExport(const test::TempFolder& dir, int32_t X, int32_t Y) {
        state.out = &out;
        state.STOREPATH = dir.path().string() + "/";
        slot.XDIM = X;
        slot.YDIM = Y;
        slot.ZDIM = 1;
        slot.XMM = slot.YMM = 1;
        slot.ZMM = 5;
        slot.XYZXYZ = {1, 0, 0, 0, 1, 0};
    }
};

// A single-slice map with no non-zero pixel and one with values beyond 16 bits: both written,
// at the first position, with a usable window.
TEST(MapExport, EdgeMapsAreWrittenCompletely) {
    test::TempFolder dir;
    OneSliceExport e(dir, 4, 2);
    HemoraState& state = e.state;
    state.GDICOMDATA.PATIENTNAME = "../DOE^JOHN ";
    VolumeSlot& s = e.slot;
    s.XORI = 1;
    s.YORI = 2;
    s.ZORI = 3;
    s.XEND = 1;
    s.YEND = 2;
    s.ZEND = 3;
    s.STDATE = "2024/01/02";
    s.SERNUM = 2147483647;
    const std::vector<float> zeros(8, 0.0f);
    EXPORTMAPTODICOM(state, zeros, 0, "CBV");
    const std::vector<float> big = {0, 1e6f, -1e6f, 1, 2, 3, 4, 5};
    EXPORTMAPTODICOM(state, big, 0, "CBF");
    EXPECT_EQ(e.out.str(), "Exporting CBV map....Done\nExporting CBF map....Done\n");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "___DOE_JOHN-2024_01_02-CBV-1.dcm" || name == "___DOE_JOHN-2024_01_02-CBF-1.dcm") << name;
    }
    EXPECT_EQ(files, 2);
    // Missing identifiers were made once, valid, and kept for the next map.
    EXPECT_TRUE(isValidUid(s.STUDYTAG));
    EXPECT_TRUE(isValidUid(s.FRAMEOFREFUID));
}

// The window of the non-zero pixels; a map whose non-zero pixels share one value gets width 1
// centred on that value (0 is no valid width), an empty map width 1 at 0.
TEST(MapExport, WindowSpansTheNonZeroPixels) {
    struct Case {
        std::vector<float> map;
        int32_t smallest, largest, centre, width;
    };
    const Case cases[] = {
        {{0, 5.0f, 35.0f, 12.0f}, 50, 350, 200, 300},
        {{0, 5.1f, 0, 5.1f}, 51, 51, 51, 1},
        {{0, -2.0f, -2.0f, 0}, -20, -20, -20, 1},
        {{0, 0.04f, 0, 0}, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        test::TempFolder dir;
        OneSliceExport e(dir, 2, 2);
        e.state.GDICOMDATA.PATIENTNAME = "DOE";
        e.slot.STDATE = "20240102";
        EXPORTMAPTODICOM(e.state, c.map, 0, "TTP");
        DICOMdata d;
        ASSERT_TRUE(readDicomHeader((dir.path() / "DOE-20240102-TTP-1.dcm").string(), d).headerRead()) << c.map[1];
        // Stored as 16-bit unsigned elements, read back as such.
        EXPECT_EQ(static_cast<int16_t>(d.MININTENSITY), c.smallest) << c.map[1];
        EXPECT_EQ(static_cast<int16_t>(d.MAXINTENSITY), c.largest) << c.map[1];
        EXPECT_EQ(d.WINDOWCENTER, c.centre) << c.map[1];
        EXPECT_EQ(d.WINDOWWIDTH, c.width) << c.map[1];
    }
}

}  // namespace
}  // namespace qv
