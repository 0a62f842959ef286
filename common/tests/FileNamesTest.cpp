/*
 * Feeds names to the file-name helpers and compares the strings they return, then checks the one
 * answer that depends on files on disk. The main table holds one name per row with the results of
 * eight helpers side by side, because they disagree on where an extension begins. The next two
 * tests cover empty names, inserted text and extension classes, again from strings alone. The last
 * test writes small .hdr and .img files, since half of such a pair is judged by the size of its
 * partner.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/FileNames.h"

namespace qv {
namespace {

// Two extension rules meet here. FILENAMEPARTS cuts at the first dot after the last slash, so
// "/data/ep2d.fmri.NII.GZ" gives base "ep2d" and extension ".fmri.NII.GZ". UPCASEEXT takes the
// last dot but keeps .nii.gz and .brik.gz whole, giving ".NII.GZ" for the same name. "scanbrik.gz"
// has no dot before "brik", so only ".GZ" counts.
TEST(FileNames, SplittingAndRebuildingTable) {
    struct Case {
        const char* name;
        const char *path, *base, *ext;  // FILENAMEPARTS
        const char* upExt;              // UPCASEEXT
        // Follows the first-dot rule: "ep2d.fmri.NII.GZ" becomes "ep2d.hdr", losing ".fmri" too.
        const char* withHdr;            // CHANGEFILEEXTX(name, ".hdr")
        const char* prefixed;           // CHANGEFILEPREFIX(name, "p")
        // Drops what UPCASEEXT finds, so ".fmri" survives in "/data/ep2d.fmri". A name without an
        // extension, such as "README", gives an empty string and not the name itself.
        const char* noExt;              // PARSEFILENAME
        // The last directory's name without slashes. It is empty both for a bare name and for a
        // file directly under the root.
        const char* finalDir;           // PARSEFILEFINALDIR
        const char* dir;                // EXTRACTFILEDIRWITHPATHDELIM
    };
    // Several directories contain dots, as in "/home/u/.config/v1.2/scan", so a search for the
    // extension that ran past the last slash would fail here.
    const Case cases[] = {
        {"/data/t1.nii.gz", "/data/", "t1", ".nii.gz", ".NII.GZ", "/data/t1.hdr", "/data/pt1.nii.gz", "/data/t1", "data",
         "/data/"},
        {"/home/u/.config/v1.2/scan", "/home/u/.config/v1.2/", "scan", "", "", "/home/u/.config/v1.2/scan.hdr",
         "/home/u/.config/v1.2/pscan", "", "v1.2", "/home/u/.config/v1.2/"},
        {"/my.study/SCAN.BRIK.GZ", "/my.study/", "SCAN", ".BRIK.GZ", ".BRIK.GZ", "/my.study/SCAN.hdr",
         "/my.study/pSCAN.BRIK.GZ", "/my.study/SCAN", "my.study", "/my.study/"},
        {"/data/ep2d.fmri.NII.GZ", "/data/", "ep2d", ".fmri.NII.GZ", ".NII.GZ", "/data/ep2d.hdr",
         "/data/pep2d.fmri.NII.GZ", "/data/ep2d.fmri", "data", "/data/"},
        {"/a.b/c.d/IM0001.Dcm", "/a.b/c.d/", "IM0001", ".Dcm", ".DCM", "/a.b/c.d/IM0001.hdr", "/a.b/c.d/pIM0001.Dcm",
         "/a.b/c.d/IM0001", "c.d", "/a.b/c.d/"},
        {"x.nii", "", "x", ".nii", ".NII", "x.hdr", "px.nii", "x", "", ""},
        {"/x.nii", "/", "x", ".nii", ".NII", "/x.hdr", "/px.nii", "/x", "", "/"},
        {"/a/b/", "/a/b/", "", "", "", "/a/b/.hdr", "/a/b/p", "", "b", "/a/b/"},
        {"README", "", "README", "", "", "README.hdr", "pREADME", "", "", ""},
        {"scan.brik.gz", "", "scan", ".brik.gz", ".BRIK.GZ", "scan.hdr", "pscan.brik.gz", "scan", "", ""},
        {"scanbrik.gz", "", "scanbrik", ".gz", ".GZ", "scanbrik.hdr", "pscanbrik.gz", "scanbrik", "", ""},
        {"a.gz", "", "a", ".gz", ".GZ", "a.hdr", "pa.gz", "a", "", ""},
        {".nii", "", "", ".nii", ".NII", ".hdr", "p.nii", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path, base, ext;
        // True even when the base is empty, as for "/a/b/" and ".nii"; an empty name, in the next
        // test, gives false.
        EXPECT_TRUE(FILENAMEPARTS(c.name, path, base, ext));
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(ext, c.ext);
        EXPECT_EQ(UPCASEEXT(c.name), c.upExt);
        EXPECT_EQ(CHANGEFILEEXTX(c.name, ".hdr"), c.withHdr);
        EXPECT_EQ(CHANGEFILEPREFIX(c.name, "p"), c.prefixed);
        EXPECT_EQ(PARSEFILENAME(c.name), c.noExt);
        EXPECT_EQ(PARSEFILEFINALDIR(c.name), c.finalDir);
        EXPECT_EQ(EXTRACTFILEDIRWITHPATHDELIM(c.name), c.dir);
    }
}

TEST(FileNames, PrefixPostfixAndIndex) {
    // The strings start non-empty to show that a failed split clears them: leftovers would make
    // the sum below "xyz".
    std::string path = "x", base = "y", ext = "z";
    EXPECT_FALSE(FILENAMEPARTS("", path, base, ext));
    EXPECT_EQ(path + base + ext, "");
    EXPECT_EQ(CHANGEFILEPREFIX("", "p"), "");
    EXPECT_EQ(CHANGEFILEPREFIX("/data/t1.nii.gz", "bet_"), "/data/bet_t1.nii.gz");
    EXPECT_EQ(CHANGEFILEPREFIXEXT("a/img.nii.gz", "b", ".nii"), "a/bimg.nii");
    EXPECT_EQ(CHANGEFILEPREFIXEXT("/v.1/img", "b", ".nii"), "/v.1/bimg.nii");
    EXPECT_EQ(CHANGEFILEPREFIXEXT("", "b", ".nii"), "");
    // Unlike the prefix, postfix and index helpers, this one accepts an empty name and returns the
    // extension alone.
    EXPECT_EQ(CHANGEFILEEXTX("", ".hdr"), ".hdr");
    EXPECT_EQ(CHANGEFILEPOSTFIX("/d.x/img.nii.gz", "_2"), "/d.x/img_2.nii.gz");
    EXPECT_EQ(CHANGEFILEPOSTFIXEXT("/d.x/img.nii.gz", "_2", ".hdr"), "/d.x/img_2.hdr");
    // The number goes between base and extension without padding or separator; the dash in "img-3"
    // below is the minus sign of -3.
    EXPECT_EQ(ADDINDEXTOFILENAME("/d.x/img.nii", 7), "/d.x/img7.nii");
    EXPECT_EQ(ADDINDEXTOFILENAME("/d/img", -3), "/d/img-3");
    EXPECT_EQ(ADDINDEXTOFILENAME("", 1), "");
}

TEST(FileNames, ExtensionTests) {
    struct Case { const char* name; bool gz, voi, nifti; };
    // "roi.VOI" expects true from EXTGZ although it does not end in .gz, so that helper is more
    // than a suffix test. "/d.nii/a" and "/d.voi/a.dcm" show that a directory's extension does not
    // count.
    const Case cases[] = {
        {"roi.VOI", true, true, false},     {"/d/a.nii.gz", true, false, true}, {"/d/a.NII", false, false, true},
        {"/d/a.gz", true, false, false},    {"a.brik.gz", true, false, false},  {"/d.nii/a", false, false, false},
        {"/d.voi/a.dcm", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EXTGZ(c.name), c.gz) << c.name;
        EXPECT_EQ(ISVOIEXT(c.name), c.voi) << c.name;
        EXPECT_EQ(ISNIFTIEXT(c.name), c.nifti) << c.name;
    }
}

// An Analyze half counts as NIfTI-like only when its partner file holds data.
TEST(FileNames, AnalyzePairNeedsANonEmptyPartner) {
    // The process id keeps two runs at the same time from sharing, and at the end deleting, one
    // directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv-filenames-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "v1.0");
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a size is asked for.
    const auto write = [&](const char* name, const char* text) { std::ofstream(dir / "v1.0" / name) << text; };
    write("pair.hdr", "h");
    write("pair.img", "i");
    write("lone.hdr", "h");
    write("empty.img", "i");
    write("empty.hdr", "");
    const std::string d = (dir / "v1.0").string() + "/";
    EXPECT_TRUE(ISNIFTIEXT(d + "pair.hdr"));
    EXPECT_TRUE(ISNIFTIEXT(d + "pair.img"));
    EXPECT_FALSE(ISNIFTIEXT(d + "lone.hdr"));
    // Fails because its partner empty.hdr has zero bytes. The next line is the mirror case:
    // empty.hdr is itself empty, but its partner holds one byte, so it passes.
    EXPECT_FALSE(ISNIFTIEXT(d + "empty.img"));
    EXPECT_TRUE(ISNIFTIEXT(d + "empty.hdr"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
