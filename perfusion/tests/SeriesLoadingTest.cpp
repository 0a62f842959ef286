// Ordering and loading a series' files into one transversal 4D volume.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/DicomWriter.h"
#include "perfusion/Reformat.h"
#include "perfusion/SeriesLoader.h"
#include "perfusion/SeriesOrdering.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

using test::Phantom;
using test::PhantomConfig;

// A series small enough to be written anew for each case. The extents 40, 24, 4 and 6 all differ,
// so a loader that swaps two axes shows up in the dimensions, and both blocks fit inside the 40 x
// 24 slice.
PhantomConfig smallSeries() {
    PhantomConfig c;
    c.X = 40;
    c.Y = 24;
    c.Z = 4;
    c.T = 6;
    c.arrival = 0.5;
    c.sliceMarkHu = 7;
    c.blocks = {{4, 4, 16, 12, true}, {22, 6, 12, 12, false, 0.3, 1.0, 0.0}};
    return c;
}

// The state holds a pointer to this object's own stream, so a Loaded has to stay where it was
// constructed for as long as its state is used.
struct Loaded {
    HemoraState state;
    std::ostringstream out;
    Loaded() { state.out = &out; }
};

// Orders and loads the phantom's index.ind as the program does.
void load(Loaded& l, const Phantom& p) {
    l.state.APPFOLDERPATH = p.appFolder.string() + "/";
    l.state.SERFILELST = readFileList(p.indexFile.string());
    // Sorting comes before loading because the tests compare against voxels in rising-position
    // order, whatever order the index lists. Either call may throw HemoraError, which passes
    // through to the test.
    SORTDCMLISTBYPOS(l.state, l.state.SERFILELST);
    LOADVOLUME(l.state, 0, l.state.SERFILELST, true);
}

// Only the file numbering and the listing order differ between cases, so the same geometry and the
// phantom's own voxels are expected each time.
TEST(SeriesLoading, EveryNumberingAndOrderLoadsTheSameVolume) {
    struct Case {
        bool shuffle, falling, sliceMajor;
    };
    // Six of the eight combinations; falling positions alone and slice-major numbering alone are
    // left out.
    const Case cases[] = {{false, false, false}, {true, false, false}, {true, true, false},
                          {true, false, true},   {true, true, true},   {false, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "shuffle " << k.shuffle << " falling " << k.falling << " slice-major " << k.sliceMajor);
        test::TempFolder dir;
        PhantomConfig c = smallSeries();
        c.shuffle = k.shuffle;
        c.fallingPositions = k.falling;
        c.sliceMajor = k.sliceMajor;
        const Phantom p = test::writePhantom(c, dir.path());
        Loaded l;
        load(l, p);
        const VolumeSlot& s = l.state.VISUALVOL[0];
        // Fatal checks on the extents, so a wrong shape is reported as such before the voxels are
        // compared.
        ASSERT_EQ(s.XDIM, c.X);
        ASSERT_EQ(s.YDIM, c.Y);
        ASSERT_EQ(s.ZDIM, c.Z);
        ASSERT_EQ(s.TDIM, c.T);
        EXPECT_EQ(s.SLICEORIENT, SliceOrientation::Transversal);
        EXPECT_FLOAT_EQ(s.ZMM, 5.0f);
        EXPECT_FLOAT_EQ(s.ZORI, -20.0f);
        // ZEND is the position of the last slice, not its far edge: four slices 5 mm apart from
        // -20 give -20 + 3 * 5 = -5.
        EXPECT_FLOAT_EQ(s.ZEND, -5.0f);
        EXPECT_EQ(l.state.LOWDISPTHR[0], -100);
        ASSERT_EQ(s.DATA, p.hu) << "the rescaled voxels in frame-major, rising-position order";
        EXPECT_NE(l.out.str().find("Loading Volume...Done"), std::string::npos);
    }
}

// Stored value times slope, truncated toward zero, plus the CT intercept: a result beyond 16
// bits keeps its low 16 bits, as in the desktop program's loader.
TEST(SeriesLoading, VoxelsKeepTheLow16BitsOfTheRescaledValue) {
    struct Case {
        int16_t stored;
        float slope, intercept;
        const char* modality;
        int16_t expected;
    };
    // 32000 + 1024 = 33024 wraps to 33024 - 65536 = -32512, and -32768 - 1024 = -33792 wraps
    // upwards to 31744. -7 * 2.5 = -17.5 becomes -17, where rounding down would give -18. The last
    // MR case has intercept 1024 and still expects 1000, as the intercept counts for CT only.
    const Case cases[] = {{1000, 1, -1024, "CT", -24},   {1000, 2, -1024, "CT", 976},      {1000, 1, -1024.5f, "CT", -24},
                          {32000, 1, 1024, "CT", -32512}, {30000, 2, 0, "MR", -5536},       {-7, 2.5f, 0, "MR", -17},
                          {1000, 1, 1024, "MR", 1000},    {-32768, 1, -1024, "CT", 31744}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " x " << c.slope << " + " << c.intercept << " " << c.modality);
        test::TempFolder dir;
        DICOMdata d;
        d.MODALITY = c.modality;
        // 20 voxels: whole runs of eight and a remainder.
        d.XYZDIM[1] = 5;
        d.XYZDIM[2] = 4;
        d.XYZDIM[3] = 1;
        d.XYZDIM[4] = 1;
        d.XYZMM[1] = d.XYZMM[2] = d.XYZMM[3] = 1;
        const double cosines[6] = {1, 0, 0, 0, 1, 0};
        // The header's arrays are filled from index 1, hence the shift from the zero-based
        // cosines.
        for (int k = 0; k < 6; ++k) d.XYZXYZ[k + 1] = cosines[k];
        d.INTENSCALE = c.slope;
        d.INTENINTERCEPT = c.intercept;
        d.LITTLE_ENDIAN_ = 1;
        d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 16;
        d.SAMPLESPERPIXEL = 1;
        // Bytes, not voxels: 5 x 4 pixels of two bytes each.
        d.IMAGESZ = 40;
        const auto word = static_cast<uint16_t>(c.stored);
        std::vector<uint8_t> bytes;
        // Low byte first, to agree with the little-endian flag set above. The shift works on the
        // unsigned copy, so a negative value brings no sign bits into the high byte.
        for (int k = 0; k < 20; ++k) bytes.insert(bytes.end(), {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)});
        const std::string file = (dir.path() / "IM0.dcm").string();
        int32_t length = 0;
        ASSERT_TRUE(WRITE_DICOM(file, d, length, true, bytes));
        Loaded l;
        l.state.APPFOLDERPATH = dir.path().string() + "/";
        // A single file needs no ordering, so the loader is called directly with a list of one.
        LOADVOLUME(l.state, 0, {file}, true);
        EXPECT_EQ(l.state.VISUALVOL[0].DATA, std::vector<int16_t>(20, c.expected));
    }
}

TEST(SeriesLoading, IndexWithBlankLinesAndCarriageReturnsLoads) {
    test::TempFolder dir;
    const Phantom p = test::writePhantom(smallSeries(), dir.path());
    {
        // Binary mode keeps the line ends exactly as written on every platform. The enclosing
        // scope closes the stream, so the index is complete on disk before it is read.
        std::ofstream index(p.indexFile, std::ios::trunc | std::ios::binary);
        index << "\r\n";
        // Each name is followed by a carriage return, an empty line and a line of spaces. A return
        // left on the name would name another file, and a blank line taken as an entry would name
        // none.
        for (const std::string& f : p.files) index << f << "\r\n\n   \n";
    }
    Loaded l;
    load(l, p);
    EXPECT_EQ(l.state.VISUALVOL[0].DATA, p.hu);
}

TEST(SeriesLoading, InconsistentSeriesEndsWithAMessage) {
    struct Case {
        const char* what;
        // Takes the phantom as const because it changes the files on disk, not the description
        // held in memory.
        std::function<void(const Phantom&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"a file missing from the list",
         [](const Phantom& p) {
             // Rewrites the index from the second file on; the first stays on disk but is no
             // longer listed.
             std::ofstream index(p.indexFile, std::ios::trunc);
             for (std::size_t i = 1; i < p.files.size(); ++i) index << p.files[i] << "\n";
         },
         "not complete"},
        {"a file shorter than its pixels",
         [](const Phantom& p) { std::filesystem::resize_file(p.files[3], std::filesystem::file_size(p.files[3]) - 100); },
         "fewer pixel bytes"},
        {"a listed file that does not exist",
         [](const Phantom& p) { std::filesystem::remove(p.files[2]); },
         "Unable to open"},
    };
    for (const Case& k : cases) {
        test::TempFolder dir;
        const Phantom p = test::writePhantom(smallSeries(), dir.path());
        // The damage has to fall between writing and loading, so that the series was whole before
        // it.
        k.damage(p);
        Loaded l;
        try {
            load(l, p);
            // Reached only if loading did not throw. An exception of another type is not caught
            // here and fails the test through the framework.
            ADD_FAILURE() << k.what << " loaded";
        } catch (const HemoraError& e) {
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos) << k.what << ": " << e.what();
        }
    }
}

// A coronal series becomes transversal: the old rows become slices, bottom row first, the old
// slices become rows.
TEST(SeriesLoading, CoronalSeriesIsReformattedToTransversalSlices) {
    test::TempFolder dir;
    PhantomConfig c = smallSeries();
    c.coronal = true;
    c.T = 1;
    const Phantom p = test::writePhantom(c, dir.path());
    Loaded l;
    load(l, p);
    const VolumeSlot& s = l.state.VISUALVOL[0];
    // The old row count becomes the slice count and the old slice count the row count: 40 x 24 x 4
    // turns into 40 x 4 x 24.
    ASSERT_EQ(s.XDIM, c.X);
    ASSERT_EQ(s.YDIM, c.Z);
    ASSERT_EQ(s.ZDIM, c.Y);
    ASSERT_EQ(s.TDIM, 1);
    EXPECT_EQ(s.SLICEORIENT, SliceOrientation::Transversal);
    EXPECT_EQ(s.ORIGORIENT, SliceOrientation::Coronal);
    for (int32_t z = 0; z < c.Z; ++z) {
        for (int32_t y = 0; y < c.Y; ++y) {
            for (int32_t x = 0; x < c.X; ++x) {
                // Old row y goes to slice 23 - y and old slice z to row z. For x = 2, y = 0, z = 1
                // the target is (23 * 4 + 1) * 40 + 2 = 3722.
                const std::size_t to = (static_cast<std::size_t>(c.Y - 1 - y) * c.Z + z) * c.X + x;
                ASSERT_EQ(s.DATA[to], p.at(0, z, y, x)) << x << "," << y << "," << z;
            }
        }
    }
    // Row direction kept, column direction along the old slices: (r1, −r3, r2, c1, −c3, c2).
    const DirectionCosines expected{1, 0, 0, 0, 1, 0};
    EXPECT_EQ(s.XYZXYZ, expected);
    // The new first slice is the old bottom row of the first coronal slice: 23 rows of 0.5 mm
    // down from z = 40.
    EXPECT_FLOAT_EQ(s.ZORI, 40.0f - 23 * 0.5f);
    EXPECT_FLOAT_EQ(s.YORI, -20.0f);
    // The spacings trade places with the axes: the 0.5 mm between old rows now separates slices,
    // and the 5 mm between old slices now separates rows.
    EXPECT_FLOAT_EQ(s.ZMM, 0.5f);
    EXPECT_FLOAT_EQ(s.YMM, 5.0f);
}

// The slot is filled by hand, without files, to reach the sagittal case with two frames, a gap
// between slices and three different voxel sizes.
TEST(SeriesLoading, SagittalSlotIsReformattedInPlace) {
    HemoraState state;
    VolumeSlot& s = state.VISUALVOL[0];
    s.LOADEDSTATE = true;
    s.SLICEORIENT = SliceOrientation::Sagittal;
    s.XDIM = 3;
    s.YDIM = 2;
    s.ZDIM = 4;
    s.TDIM = 2;
    s.XMM = 0.5f;
    s.YMM = 0.8f;
    s.ZMM = 3.0f;
    s.SPACING = 1.0f;
    s.ORIGMM = {0.5f, 0.8f, 3.0f};
    s.ORIGSPACING = 1.0f;
    s.XYZXYZ = {0, 1, 0, 0, 0, -1};
    s.XORI = 10;
    s.YORI = 20;
    s.ZORI = 30;
    state.GDICOMDATA.MODALITY = "MR";
    s.DATA.resize(3 * 2 * 4 * 2);
    // Every voxel gets its own index as value, so any misplaced voxel is detected. The copy is
    // needed because the reformat overwrites DATA.
    for (std::size_t k = 0; k < s.DATA.size(); ++k) s.DATA[k] = static_cast<int16_t>(k);
    const std::vector<int16_t> old = s.DATA;
    DCMBUFFERREFORMAT(state, 0);
    EXPECT_EQ(s.XDIM, 4);
    EXPECT_EQ(s.YDIM, 3);
    EXPECT_EQ(s.ZDIM, 2);
    // The new column step is the old slice thickness plus the gap, 3 + 1 = 4 mm; the gap is then
    // part of the voxel size and SPACING drops to 0.
    EXPECT_FLOAT_EQ(s.XMM, 4.0f);
    EXPECT_FLOAT_EQ(s.YMM, 0.5f);
    EXPECT_FLOAT_EQ(s.ZMM, 0.8f);  // old YMM − gap, then + gap
    EXPECT_EQ(s.SPACING, 0.0f);
    for (int32_t t = 0; t < 2; ++t)
        for (int32_t z = 0; z < 4; ++z)
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 3; ++x) {
                    const std::size_t from = ((static_cast<std::size_t>(t) * 4 + z) * 2 + y) * 3 + x;
                    // Old slices become columns, old columns become rows, and old rows become
                    // slices in reverse; frames stay apart. For t = 0, z = 1, y = 0, x = 2, voxel
                    // 8 moves to ((0 + 1) * 3 + 2) * 4 + 1 = 21.
                    const std::size_t to = ((static_cast<std::size_t>(t) * 2 + (1 - y)) * 3 + x) * 4 + z;
                    ASSERT_EQ(s.DATA[to], old[from]);
                }
    // The new slices are stacked along z, so the last one starts at the same x as the first.
    EXPECT_FLOAT_EQ(s.XEND, 10);
    EXPECT_FLOAT_EQ(s.ZORI, 30 - 0.8f);  // one row down the column direction (0, 0, −1)
    const DirectionCosines cosines{1, 0, 0, 0, 1, 0};
    EXPECT_EQ(s.XYZXYZ, cosines);
}

// Each key is an instance number and a slice position; the result lists indices into the input, in
// loading order. In the shuffled case 4, 3, 1 picks instances 3, 2, 1 at positions 0, 5, 10, and
// 2, 5, 0 does the same for the second frame.
TEST(SeriesLoading, OrderKeysInstanceThenPositionBlocks) {
    struct Case {
        std::vector<SeriesSortKey> keys;
        bool coronal;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        // Two frames of three slices numbered top down: each frame's block reversed.
        {{{1, 10}, {2, 5}, {3, 0}, {4, 10}, {5, 5}, {6, 0}}, false, {2, 1, 0, 5, 4, 3}},
        // The same, shuffled in the list.
        {{{4, 10}, {1, 10}, {6, 0}, {2, 5}, {3, 0}, {5, 5}}, false, {4, 3, 1, 2, 5, 0}},
        // Rising positions keep the instance order; coronal series are never reversed.
        {{{1, 0}, {2, 5}, {3, 10}}, false, {0, 1, 2}},
        {{{1, 10}, {2, 5}, {3, 0}}, true, {0, 1, 2}},
        // Numbered slice by slice, falling: the slice groups are reversed, frames keep order.
        {{{1, 10}, {2, 10}, {3, 5}, {4, 5}, {5, 0}, {6, 0}}, false, {4, 5, 2, 3, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(seriesOrder(c.keys, c.coronal), c.order);
}

}  // namespace
}  // namespace qv
