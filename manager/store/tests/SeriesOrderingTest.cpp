// Display order of a series, the renumbering through dcmodify and index.ind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <numeric>

#include "manager/store/SeriesOrdering.h"
#include "support/ImageFixtures.h"

using namespace qv;
using namespace qv::test;

namespace {

// The six cosines give the row direction, then the column direction of an image. Slices stack
// along the axis neither of them uses: rows along x and columns along y leave z for the
// transversal case, rows along x and columns along -z leave y for the coronal one.
const std::array<double, 6> kTransversal{1, 0, 0, 0, 1, 0};
const std::array<double, 6> kCoronal{1, 0, 0, 0, 0, -1};
const std::array<double, 6> kNoAxis{0, 0, 0, 0, 0, 0};

// XYZLOC and XYZXYZ are filled from index 1, so cosines[0] goes to XYZXYZ[1] and element 0 is left
// as DICOMdata sets it.
DICOMdata slice(int instance, double x, double y, double z, const std::array<double, 6>& cosines) {
    DICOMdata d;
    d.IMAGENUM = instance;
    d.XYZLOC[1] = x;
    d.XYZLOC[2] = y;
    d.XYZLOC[3] = z;
    for (int i = 0; i < 6; ++i) d.XYZXYZ[i + 1] = cosines[i];
    return d;
}

// Expected order of n files when slabs of block files are reversed in place. reversedBlocks(12, 4)
// gives 3 2 1 0, 7 6 5 4, 11 10 9 8; the std::min ends a last, shorter slab at n.
std::vector<int32_t> reversedBlocks(int n, int block) {
    std::vector<int32_t> order;
    for (int start = 0; start < n; start += block)
        for (int k = std::min(n, start + block) - 1; k >= start; --k) order.push_back(k);
    return order;
}

std::vector<int32_t> identity(int n) {
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

}  // namespace

TEST(SeriesOrdering, OrderFromInstanceNumbersAndPositions) {
    struct Case {
        const char* what;
        std::vector<DICOMdata> headers;
        std::vector<int32_t> order;
        bool renumber;
    };
    // The expected orders hold indices into headers, not instance numbers, and renumber tells
    // whether the instance numbers themselves have to be rewritten.
    std::vector<Case> cases;
    {
        Case c{"transversal, z falling with the instance number: one slab reversed", {}, reversedBlocks(6, 6), false};
        for (int k = 0; k < 6; ++k) c.headers.push_back(slice(k + 1, 0, 0, 50.0 - 5 * k, kTransversal));
        cases.push_back(c);
    }
    {
        Case c{"coronal, y falling: instance order kept", {}, identity(6), false};
        for (int k = 0; k < 6; ++k) c.headers.push_back(slice(k + 1, 0, 50.0 - 5 * k, 0, kCoronal));
        cases.push_back(c);
    }
    {
        // Phase v takes the numbers v * 10 + 1 to v * 10 + 10 while z falls from 20 to 2, so
        // sorting by number keeps the phases apart and the reversal stays within a phase.
        Case c{"10 slices x 4 phases numbered 1..40, z falling: each block of 10 reversed", {}, reversedBlocks(40, 10),
               false};
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 10; ++k) c.headers.push_back(slice(v * 10 + k + 1, 0, 0, 20.0 - 2 * k, kTransversal));
        cases.push_back(c);
    }
    {
        // Numbered 1..10 per phase: key number x 10000 + z groups the phases' slices by number.
        Case c{"10 slices x 4 phases numbered per phase: combined key, renumbered", {}, {}, true};
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 10; ++k) c.headers.push_back(slice(k + 1, 0, 0, 2.0 * k, kTransversal));
        // Slice number first, then phase: 0 10 20 30, 1 11 21 31 and so on. Here z rises along
        // that order, so no slab is reversed afterwards.
        for (int k = 0; k < 10; ++k)
            for (int v = 0; v < 4; ++v) c.order.push_back(v * 10 + k);
        cases.push_back(c);
    }
    {
        Case c{"positions beyond 2147 mm: micrometre keys need 64 bits", {}, reversedBlocks(12, 4), false};
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 4; ++k) c.headers.push_back(slice(v * 4 + k + 1, 0, 0, 2500.0 - k, kTransversal));
        cases.push_back(c);
    }
    {
        // Files 0, 1 and 2 carry the numbers 3, 1 and 2, so number 1 is found at index 1, number 2
        // at index 2 and number 3 at index 0.
        Case c{"cosines on no axis: by instance number", {}, {1, 2, 0}, false};
        c.headers = {slice(3, 0, 0, 9, kNoAxis), slice(1, 0, 0, 7, kNoAxis), slice(2, 0, 0, 8, kNoAxis)};
        cases.push_back(c);
    }
    cases.push_back({"one file numbered 0: renumbered", {slice(0, 0, 0, 0, kTransversal)}, {0}, true});
    cases.push_back({"one file numbered 5: kept", {slice(5, 0, 0, 0, kTransversal)}, {0}, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DisplayOrder order = displayOrderOf(c.headers);
        EXPECT_EQ(order.order, c.order);
        EXPECT_EQ(order.renumber, c.renumber);
    }
}

TEST(SeriesOrdering, PerPhaseNumbersAreRenumberedInDisplayOrderAndIndexFileListsPaths) {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/series/");
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList files;
    // The function returns bare paths, so this map leads back from a path to the phase and slice
    // it was written for.
    std::map<QString, std::pair<int, int>> phaseAndSlice;
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 10; ++k) {
            ImageSpec spec;
            spec.imageNumber = k + 1;
            // Image numbers repeat from phase to phase; the prefix per phase keeps the images
            // distinct instances.
            spec.sopPrefix = "1.2.3." + std::to_string(v) + ".";
            spec.position = {0, 0, 30.0 - 3 * k};  // falling within each phase
            const QString file = folder + QStringLiteral("p%1s%2.dcm").arg(v).arg(k);
            ASSERT_TRUE(writeImage(file, spec));
            files << file;
            phaseAndSlice[file] = {v, k};
        }
    files.sort();
    const QStringList ordered = seriesFilesInDisplayOrder(files, QStringLiteral(QV_APP_DIR "/"));
    ASSERT_EQ(ordered.size(), 40);
    // The combined key groups the phases' files by slice number (k-major); z falls along
    // that order, so each slab of 10 is then reversed.
    for (qsizetype p = 0; p < ordered.size(); ++p) {
        const qsizetype slabStart = p / 10 * 10;
        // Position before the reversal. Display position 0 was 9, which is slice 9 / 4 = 2;
        // position 9 was 0, slice 0; position 10 was 19, slice 4.
        const qsizetype sorted = slabStart + 9 - (p - slabStart);
        EXPECT_EQ(phaseAndSlice[ordered[p]].second, static_cast<int>(sorted / 4)) << p;
        EXPECT_EQ(readBack(ordered[p]).imageNumber, p + 1) << "renumbered in display order";
        EXPECT_TRUE(readBack(ordered[p]).complete);
    }
    QStringList saved;
    ASSERT_TRUE(readIndexFile(folder, saved));
    EXPECT_EQ(saved, ordered);
    for (const QString& f : saved) EXPECT_TRUE(QDir::isAbsolutePath(f));

    // An existing index.ind is trusted as it stands: no header is read.
    const QStringList kept{folder + QStringLiteral("p3s9.dcm"), folder + QStringLiteral("gone.dcm")};
    // The list names two files, one of which does not exist, yet comes back unchanged although 40
    // files are passed in.
    ASSERT_TRUE(writeIndexFile(folder, kept));
    EXPECT_EQ(seriesFilesInDisplayOrder(files, QStringLiteral(QV_APP_DIR "/")), kept);
}

TEST(SeriesOrdering, OnlyTheFirstFilesFolderIsOrdered) {
    QTemporaryDir root;
    QStringList files;
    for (const char* series : {"a", "b"}) {
        const QString folder = root.path() + QLatin1Char('/') + QLatin1String(series) + QLatin1Char('/');
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int k = 0; k < 3; ++k) {
            ImageSpec spec;
            spec.imageNumber = k + 1;
            spec.position = {0, 0, double(k)};
            files << folder + QStringLiteral("%1.dcm").arg(k);
            ASSERT_TRUE(writeImage(files.back(), spec));
        }
    }
    const QStringList ordered = seriesFilesInDisplayOrder(files, QStringLiteral(QV_APP_DIR "/"));
    // The three files of folder a come back and those of b are left out, so a caller has to pass
    // one series at a time.
    EXPECT_EQ(ordered, files.mid(0, 3));
    EXPECT_TRUE(QFile::exists(root.path() + QStringLiteral("/a/index.ind")));
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("/b/index.ind")));
}
