/*
 * Checks the removal of voxels from a volume, by an octant at the cursor or by a percentage box,
 * and the undo from a backup copy. Octant stripping works on the current voxels, so several cuts
 * add up, whereas the box rewrites the volume from the backup. The first change to a slot without
 * a backup creates one, and restoring copies it back. Most cases describe the zeroed region as a
 * Box and let mismatch compare every voxel of every frame with the backup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "support/StrippableSlot.h"
#include "viewer/core/state/VolumeStripping.h"

namespace qv {
namespace {

// The cases rely on a backup that equals the voxels, on values other than 0 where a voxel should
// survive, and on equal arguments giving equal voxels.
VolumeData slotOf(int32_t X, int32_t Y, int32_t Z, int32_t T) { return test::strippableSlot(X, Y, Z, T); }

// Compares values, not storage, so two separate copies count as the same. Whether storage is
// shared is asked with sharesWith.
bool sameVoxels(const VoxelVolume& a, const VoxelVolume& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a.data()[i] != b.data()[i]) return false;
    return true;
}

// An inclusive box of columns, rows and slices (within each frame).
struct Box {
    int32_t x0, x1, y0, y1, z0, z1;
    bool holds(int32_t x, int32_t y, int32_t z) const {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1;
    }
};

// Every voxel of every frame is 0 inside the box (or outside it, with zeroOutside) and keeps
// its backup value elsewhere; the first mismatch is reported.
std::string mismatch(const VolumeData& v, const Box& box, bool zeroOutside = false) {
    // An empty result means that the whole volume matches. Stopping at the first difference keeps
    // the failure text to one voxel.
    for (int32_t t = 0; t < v.TDIM; ++t)
        for (int32_t z = 0; z < v.ZDIM; ++z)
            for (int32_t y = 0; y < v.YDIM; ++y)
                for (int32_t x = 0; x < v.XDIM; ++x) {
                    // Frames follow one another in the slices: with 12 slices a frame, slice 2 of
                    // frame 1 is 1 x 12 + 2 = 14.
                    const int32_t s = t * v.ZDIM + z;
                    // The inequality works as an exclusive or: zeroOutside swaps which side of the
                    // box should be 0.
                    const bool zeroed = box.holds(x, y, z) != zeroOutside;
                    const int16_t expected = zeroed ? 0 : v.BCKDATA(s, y, x);
                    if (v.DATA(s, y, x) != expected)
                        return "t " + std::to_string(t) + " x " + std::to_string(x) + " y " + std::to_string(y) +
                               " z " + std::to_string(z) + ": " + std::to_string(v.DATA(s, y, x));
                }
    return {};
}

// Its lower bounds lie above the upper ones, so it holds no voxel: nothing should be zeroed or,
// with zeroOutside, everything.
constexpr Box kNothing{1, 0, 1, 0, 1, 0};

TEST(OctantStripping, ZeroesTheOctantOfTheTruncatedCursorInEveryFrame) {
    struct Case {
        Point3D cursor;
        Octant octant;
        Box zeroed;
    };
    // The first cursor truncates to column 10, row 20 and slice 5, and the cut runs from that
    // slice to the last. Left takes columns from 10 up, antero the rows below 20 and postero those
    // from 20 up. Right differs between the two: columns 0..9 for antero but 0..10 for postero. A
    // cursor of 1e30 does not fit an int32_t, where a plain conversion would be undefined.
    const Case cases[] = {
        {{10.7f, 20.2f, 5.9f}, Octant::AnteroLeft, {10, 63, 0, 19, 5, 11}},
        {{10.7f, 20.2f, 5.9f}, Octant::AnteroRight, {0, 9, 0, 19, 5, 11}},
        {{10.7f, 20.2f, 5.9f}, Octant::PosteroLeft, {10, 63, 20, 63, 5, 11}},
        {{10.7f, 20.2f, 5.9f}, Octant::PosteroRight, {0, 10, 20, 63, 5, 11}},
        {{0, 0, 0}, Octant::PosteroLeft, {0, 63, 0, 63, 0, 11}},
        {{0, 0, 0}, Octant::AnteroLeft, kNothing},
        {{0, 0, 0}, Octant::AnteroRight, kNothing},
        {{0, 0, 0}, Octant::PosteroRight, {0, 0, 0, 63, 0, 11}},
        // On the last slice only that slice; beyond it nothing.
        {{30, 30, 11.5f}, Octant::PosteroLeft, {30, 63, 30, 63, 11, 11}},
        {{30, 30, 12}, Octant::PosteroLeft, kNothing},
        // Beyond the far edges the low ranges cover the whole axis, the high ones nothing.
        {{200, 200, 3}, Octant::AnteroRight, {0, 63, 0, 63, 3, 11}},
        {{64, 64, 3}, Octant::PosteroRight, {0, 63, 64, 63, 3, 11}},
        {{1e30f, 5, 3}, Octant::AnteroLeft, kNothing},
        // A negative cursor truncates toward zero, or lies before the first voxel.
        {{-0.5f, -0.5f, -0.5f}, Octant::PosteroRight, {0, 0, 0, 63, 0, 11}},
        {{-7, -7, -7}, Octant::PosteroLeft, {0, 63, 0, 63, 0, 11}},
        {{-7, -7, -7}, Octant::PosteroRight, kNothing},
    };
    for (const Case& c : cases) {
        VolumeData v = slotOf(64, 64, 12, 3);
        v.VOLLOC = c.cursor;
        stripOctant(v, c.octant);
        EXPECT_EQ(mismatch(v, c.zeroed), "") << c.cursor.X << ", " << c.cursor.Y << ", " << c.cursor.Z << " octant "
                                             << static_cast<int>(c.octant);
    }
}

// The cursor truncates to column 5, row 7 and slice 2. Antero right stops at column 4 and postero
// right includes column 5, so after both cuts that column is still there in rows 0..6 and gone
// from row 7 on.
TEST(OctantStripping, RightOctantsShareAllButTheCursorColumn) {
    VolumeData v = slotOf(16, 16, 6, 2);
    v.VOLLOC = {5.5f, 7.2f, 2.9f};
    stripOctant(v, Octant::AnteroRight);
    stripOctant(v, Octant::PosteroRight);
    for (int32_t t = 0; t < 2; ++t)
        for (int32_t z = 0; z < 6; ++z)
            for (int32_t y = 0; y < 16; ++y) {
                const int16_t atCursorColumn = v.DATA(t * 6 + z, y, 5);
                if (z < 2 || y < 7) {
                    EXPECT_NE(atCursorColumn, 0) << z << " " << y;
                } else {
                    EXPECT_EQ(atCursorColumn, 0) << z << " " << y;
                }
                // Slices before the cursor keep even the outermost column, which both octants
                // would otherwise cover.
                if (z < 2) {
                    EXPECT_NE(v.DATA(t * 6 + z, y, 0), 0);
                }
            }
    // Stripping leaves the backup alone. A newly built slot serves as the reference because this
    // one has been changed.
    EXPECT_TRUE(sameVoxels(v.BCKDATA, slotOf(16, 16, 6, 2).DATA));
}

TEST(OctantStripping, EmptySlotsUnknownCursorsAndForeignShapesChangeNothing) {
    VolumeData empty;
    stripOctant(empty, Octant::PosteroLeft);
    restoreFromBackup(empty);
    keepBoxPart(empty, {1, 99, 1, 99, 1, 99}, BoxPart::Inside);
    EXPECT_TRUE(empty.DATA.empty());

    VolumeData unknown = slotOf(8, 8, 4, 2);
    // A NaN cursor names no voxel, and converting it to an integer would be undefined, so one
    // unknown coordinate is enough to leave the volume as it is.
    unknown.VOLLOC = {std::numeric_limits<float>::quiet_NaN(), 1, 1};
    stripOctant(unknown, Octant::PosteroLeft);
    EXPECT_EQ(mismatch(unknown, kNothing), "");

    // Voxels that are not the slot's grid (a frame missing) are never written.
    VolumeData shorter = slotOf(8, 8, 4, 2);
    // Three frames of four slices would need 12 slices, but the storage has 8.
    shorter.TDIM = 3;
    const VoxelVolume before = shorter.DATA.deepCopy();
    stripOctant(shorter, Octant::PosteroLeft);
    EXPECT_TRUE(sameVoxels(shorter.DATA, before));
}

TEST(BackupCopies, UndoRestoresEveryVoxelAndLeavesTheBackup) {
    VolumeData v = slotOf(20, 18, 7, 3);
    // A plain copy would share the storage and change along with it, so the reference has to be a
    // deep copy.
    const VoxelVolume loaded = v.DATA.deepCopy();
    v.VOLLOC = {4, 5, 1};
    stripOctant(v, Octant::AnteroLeft);
    stripOctant(v, Octant::PosteroRight);
    keepBoxPart(v, {20, 80, 30, 60, 10, 90}, BoxPart::Inside);
    EXPECT_FALSE(sameVoxels(v.DATA, loaded));
    restoreFromBackup(v);
    EXPECT_TRUE(sameVoxels(v.DATA, loaded));
    EXPECT_TRUE(sameVoxels(v.BCKDATA, loaded));
    // The undo must copy the voxels. With shared storage the next cut would write into the backup
    // and could no longer be undone.
    EXPECT_FALSE(v.DATA.sharesWith(v.BCKDATA));
}

// A slot as the loader leaves it has no backup: each first change makes it of the voxels it
// finds, and the undo gives them back. Undoing before any change changes nothing.
TEST(BackupCopies, TheFirstChangeMakesTheBackup) {
    struct Case {
        const char* what;
        std::function<void(VolumeData&)> change;
    };
    const Case cases[] = {
        {"octant", [](VolumeData& v) { stripOctant(v, Octant::AnteroLeft); }},
        {"box", [](VolumeData& v) { keepBoxPart(v, {20, 80, 30, 60, 10, 90}, BoxPart::Inside); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VolumeData v = slotOf(20, 18, 7, 3);
        // The helper supplies a backup, so it is dropped to get the state that a loaded slot is
        // in.
        v.BCKDATA.release();
        v.VOLLOC = {4, 5, 1};
        const VoxelVolume loaded = v.DATA.deepCopy();
        restoreFromBackup(v);
        EXPECT_TRUE(sameVoxels(v.DATA, loaded));
        // An undo with nothing to undo must not create a backup either.
        EXPECT_TRUE(v.BCKDATA.empty());
        c.change(v);
        EXPECT_FALSE(sameVoxels(v.DATA, loaded));
        EXPECT_TRUE(sameVoxels(v.BCKDATA, loaded));
        // The second change meets an existing backup and must not renew it from voxels already
        // cut, or the undo below would give back the stripped volume.
        c.change(v);
        restoreFromBackup(v);
        EXPECT_TRUE(sameVoxels(v.DATA, loaded));
    }
}

TEST(BackupCopies, ASlotWhoseBackupDiffersInShapeIsSkipped) {
    struct Case {
        const char* name;
        int32_t slices, rows, columns;
    };
    // A slot without a backup is one unchanged since its load: its first change makes the
    // backup (BackupCopies.TheFirstChangeMakesTheBackup).
    const Case cases[] = {{"fewer frames", 7, 18, 20}, {"other rows", 14, 17, 20}};
    for (const Case& c : cases) {
        VolumeData v = slotOf(20, 18, 7, 2);
        v.VOLLOC = {4, 5, 1};
        // The cut comes while the backup still fits, so the voxels differ from the loaded ones and
        // a restore that went ahead would show.
        stripOctant(v, Octant::PosteroLeft);
        // The slot needs 2 x 7 = 14 slices of 18 rows. One case offers 7 slices, the other 17
        // rows.
        v.BCKDATA.allocate(c.slices, c.rows, c.columns);
        const VoxelVolume stripped = v.DATA.deepCopy();
        restoreFromBackup(v);
        EXPECT_TRUE(sameVoxels(v.DATA, stripped)) << c.name;
        keepBoxPart(v, {1, 99, 1, 99, 1, 99}, BoxPart::Outside);
        EXPECT_TRUE(sameVoxels(v.DATA, stripped)) << c.name;
    }
}

TEST(BoxBounds, ExtendedPrecisionPercentages) {
    struct Case {
        int32_t percent, D, bound;
    };
    // The bound is cut to a whole number, so 99 % of 10 is 9. Some exact products land one lower,
    // 20 % of 100 at 19 and 30 % of 10 at 2, while 50 % of 100 stays 50. Integer arithmetic such
    // as percent * D / 100 would give 20 and 3 and shift the box.
    const Case cases[] = {{20, 100, 19}, {99, 100, 98}, {5, 20, 0}, {1, 100, 1}, {50, 100, 50}, {1, 10, 0},
                          {99, 10, 9},   {50, 10, 5},   {30, 10, 2}, {80, 100, 79}, {60, 10, 5}, {1, 0, 0},   {99, 0, 0}};
    for (const Case& c : cases) {
        // Both ends follow the same formula, so each expected bound is tried as the lower and as
        // the upper one.
        EXPECT_EQ(boxBounds(c.percent, 1, c.D).lower, c.bound) << c.percent << " % of " << c.D;
        EXPECT_EQ(boxBounds(1, c.percent, c.D).upper, c.bound) << c.percent << " % of " << c.D;
    }
}

TEST(BoxStripping, KeepsOrZeroesTheVoxelsStrictlyInsideTheBox) {
    struct Case {
        const char* name;
        int32_t X, Y, Z;
        std::array<int32_t, 6> thumbs;
        BoxPart keep;
        Box box;  // inclusive, slices counted from the first
    };
    // Both bounds are exclusive: 20..80 % of 100 columns gives 19 and 79, which leaves 20..78. The
    // Z thumbs count from the last slice: 1..50 % of 10 gives 0 and 5, so 1..4 from the end, which
    // is 5..8 from the first.
    const Case cases[] = {
        {"default box", 100, 100, 10, {1, 99, 1, 99, 1, 99}, BoxPart::Inside, {2, 97, 2, 97, 1, 8}},
        {"X 20..80 inside", 100, 12, 10, {20, 80, 1, 99, 1, 99}, BoxPart::Inside, {20, 78, 1, 10, 1, 8}},
        {"X 20..80 outside", 100, 12, 10, {20, 80, 1, 99, 1, 99}, BoxPart::Outside, {20, 78, 1, 10, 1, 8}},
        {"Z 1..50", 12, 12, 10, {1, 99, 1, 99, 1, 50}, BoxPart::Inside, {1, 10, 1, 10, 5, 8}},
        {"Z 1..30", 12, 12, 10, {1, 99, 1, 99, 1, 30}, BoxPart::Inside, {1, 10, 1, 10, 8, 8}},
        {"Z 60..99 outside", 12, 12, 10, {1, 99, 1, 99, 60, 99}, BoxPart::Outside, {1, 10, 1, 10, 1, 3}},
    };
    for (const Case& c : cases) {
        VolumeData v = slotOf(c.X, c.Y, c.Z, 2);
        // Earlier stripping of the kept voxels is undone: every voxel is rewritten.
        v.VOLLOC = {0, 0, 0};
        // From cursor 0 this octant covers the whole volume, so a voxel that is not 0 afterwards
        // must have come from the backup.
        stripOctant(v, Octant::PosteroLeft);
        keepBoxPart(v, c.thumbs, c.keep);
        EXPECT_EQ(mismatch(v, c.box, c.keep == BoxPart::Inside), "") << c.name;
    }
}

TEST(BoxStripping, ABoxWithoutVoxelsZeroesAllOrRestoresAll) {
    // Equal thumbs give equal bounds with nothing strictly between them, and 70 before 20 puts the
    // lower bound above the upper. Neither is an error, and the thumbs are not swapped.
    for (const std::array<int32_t, 6>& thumbs :
         {std::array<int32_t, 6>{40, 40, 1, 99, 1, 99}, std::array<int32_t, 6>{1, 99, 50, 50, 1, 99},
          std::array<int32_t, 6>{1, 99, 1, 99, 70, 20}}) {
        VolumeData v = slotOf(30, 20, 6, 2);
        v.VOLLOC = {10, 10, 2};
        stripOctant(v, Octant::AnteroRight);
        keepBoxPart(v, thumbs, BoxPart::Inside);
        EXPECT_EQ(mismatch(v, {0, 29, 0, 19, 0, 5}), "");
        // The volume is entirely 0 at this point, so keeping the outside of an empty box has to
        // bring back every voxel, including those the octant removed.
        keepBoxPart(v, thumbs, BoxPart::Outside);
        EXPECT_EQ(mismatch(v, kNothing), "");
    }
}

}  // namespace
}  // namespace qv
