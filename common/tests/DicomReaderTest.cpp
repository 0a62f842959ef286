/*
 * Checks the DICOM header reader on files made during the test. generate has a Python script write
 * one CT data set per case, changed by the case's own statements, and command-line converters
 * re-encode some of the files. readFields gives a file's header as named texts, which are compared
 * with kBaseFields or with the fields a case lists. Other tests call readDicomHeader or
 * READ_DICOM_DATA directly to see status, messages, tables and pixel extent. A file must be
 * generated before it can be converted or read, so these steps are asserted first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "common/DicomReader.h"
#include "support/ReaderFixtures.h"

namespace qv {
namespace {

using readertest::Fields;
using readertest::readBytes;
using readertest::readFields;
using readertest::runProgram;
using readertest::ScratchFolder;
using readertest::writeBytes;

// Writes one Part 10 file (explicit VR little endian) per case: a CT data set with every
// field the reader fills, changed by the case's Python statements.
constexpr const char* kGenerator = R"PY(
import sys, json
import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian
from pydicom.filebase import DicomFileLike
from pydicom.filewriter import write_dataset, write_file_meta_info

out_dir, cases_file = sys.argv[1], sys.argv[2]

def base():
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.2.1143.77.1'
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    meta.ImplementationClassUID = '1.2.826.0.1.3680043.2.1143.9'
    ds = FileDataset(None, {}, file_meta=meta, preamble=b'\0' * 128)
    ds.ImageType = ['ORIGINAL', 'PRIMARY', 'AXIAL']
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.SOPInstanceUID = '1.2.826.0.1.3680043.2.1143.77.1'
    ds.StudyDate = '20240131'
    ds.StudyTime = '101112.50000'
    ds.AcquisitionTime = '101113'
    ds.ContentTime = '101114'
    ds.AccessionNumber = 'ACC123'
    ds.Modality = 'CT'
    ds.Manufacturer = 'SIEMENS'
    ds.InstitutionName = 'General Hospital'
    ds.ReferringPhysicianName = 'Who^Doctor'
    ds.StudyDescription = 'Head perfusion'
    ds.SeriesDescription = 'Brain 5mm'
    ds.add_new(0x00090010, 'LO', 'QV TEST')
    ds.add_new(0x00091010, 'UT', 'a long text value ' * 7)
    # 16708 bytes: in implicit VR its length bytes read "DA", a VR with a 16-bit length.
    ds.add_new(0x00091020, 'OB', bytes(16708))
    ds.PatientName = 'Doe^Jane'
    ds.PatientID = 'PID-42'
    ds.PatientBirthDate = '19600229'
    ds.PatientSex = 'M'
    ds.SliceThickness = '2.5'
    ds.KVP = '120'
    ds.RepetitionTime = '500'
    ds.EchoTime = '20'
    ds.InversionTime = '7'
    ds.SpacingBetweenSlices = '3.0'
    ds.ProtocolName = 'Protocol A'
    ds.XRayTubeCurrent = 250
    ds.AcquisitionMatrix = [0, 512, 256, 0]
    ds.PatientPosition = 'HFS'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.2.1143.77.2'
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.2.1143.77.3'
    ds.StudyID = 'S7'
    ds.SeriesNumber = 5
    ds.AcquisitionNumber = 2
    ds.InstanceNumber = 17
    ds.PatientOrientation = ['L', 'P']
    ds.ImagePositionPatient = ['-100.5', '-120.25', '33']
    ds.ImageOrientationPatient = ['1', '0', '0', '0', '0.866025', '-0.5']
    ds.FrameOfReferenceUID = '1.2.826.0.1.3680043.2.1143.77.4'
    ds.SliceLocation = '-33.5'
    ds.add_new(0x00290010, 'LO', 'SIEMENS CSA HEADER')
    ds.add_new(0x00291010, 'OB', b'SV10\x04\x03\x02\x01' + bytes(92))
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = 8
    ds.Columns = 10
    ds.PixelSpacing = ['0.5', '0.75']
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 1
    ds.add_new(0x00280106, 'SS', 3)
    ds.add_new(0x00280107, 'SS', 977)
    ds.WindowCenter = '40'
    ds.WindowWidth = '400'
    ds.RescaleIntercept = '-1024'
    ds.RescaleSlope = '1'
    icon = Dataset()
    icon.SamplesPerPixel = 1
    icon.PhotometricInterpretation = 'MONOCHROME2'
    icon.Rows = 2
    icon.Columns = 3
    icon.BitsAllocated = 8
    icon.BitsStored = 8
    icon.HighBit = 7
    icon.PixelRepresentation = 0
    icon.PixelData = bytes(range(6))
    ds.IconImageSequence = Sequence([icon])
    ds.PixelData = (np.arange(80, dtype='<i2') * 7 - 100).tobytes()
    return ds

for case in json.load(open(cases_file)):
    ds = base()
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    exec(case['code'], {'ds': ds, 'np': np, 'Dataset': Dataset, 'Sequence': Sequence})
    # Written element by element, so that any transfer syntax UID can be named.
    with open(out_dir + '/' + case['name'] + '.dcm', 'wb') as raw:
        raw.write(bytes(ds.preamble).ljust(128, b'\0')[:128] + b'DICM')
        fp = DicomFileLike(raw)
        write_file_meta_info(fp, ds.file_meta, enforce_standard=True)
        fp.is_little_endian = ds.is_little_endian
        fp.is_implicit_VR = ds.is_implicit_VR
        write_dataset(fp, ds)
)PY";

// One file to make: the name gets .dcm added, and the code runs on a freshly built base data set,
// so no case sees another's changes. Of the script's own names the statements can use ds, np,
// Dataset and Sequence.
struct GeneratedCase {
    std::string name;
    std::string code;  // Python statements on `ds`
};

// Puts s in quotes as JSON. Quotes, backslashes and newlines are escaped, which is enough for the
// case texts here; a tab or other control character would go through raw, and json.load refuses
// those. A backslash in a case's Python code is doubled here and comes back single when the script
// loads the list.
std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        // A newline turns into a backslash and the letter n, so it must not reach the line below
        // that appends the character itself.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Writes the cases' files into the folder; false when the generator fails.
bool generate(const ScratchFolder& folder, const std::vector<GeneratedCase>& cases) {
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(folder.file("gen.py")) << kGenerator;
    std::ofstream json(folder.file("cases.json"));
    json << "[";
    for (std::size_t i = 0; i < cases.size(); ++i)
        json << (i ? "," : "") << "{\"name\":" << jsonString(cases[i].name) << ",\"code\":" << jsonString(cases[i].code)
             << "}";
    json << "]";
    // Without the close, the end of the list could still sit in the stream's buffer when Python
    // reads the file.
    json.close();
    // An exception in one case's statements ends the script with a nonzero status, and the cases
    // after it get no file. That is why callers assert the result before they read anything.
    return runProgram({"/usr/bin/python3", folder.file("gen.py"), folder.path(), folder.file("cases.json")}).status == 0;
}

// What the base data set must give, whatever its encoding.
const Fields kBaseFields = {
    {"XYZDIM[1]", "10"}, {"XYZDIM[2]", "8"}, {"XYZDIM[3]", "1"}, {"XYZDIM[4]", "1"},
    {"XYZLOC[1]", "-100.5"}, {"XYZLOC[2]", "-120.25"}, {"XYZLOC[3]", "33"},
    {"XYZMM[1]", "0.75"}, {"XYZMM[2]", "0.5"}, {"XYZMM[3]", "2.5"},
    {"XYZXYZ[1]", "1"}, {"XYZXYZ[5]", "0.866025"}, {"XYZXYZ[6]", "-0.5"},
    {"ACQMATRIX[1]", "0"}, {"ACQMATRIX[2]", "512"}, {"ACQMATRIX[3]", "256"}, {"ACQMATRIX[4]", "0"},
    {"LOCATION", "-33.5"}, {"INTENSCALE", "1"}, {"INTENINTERCEPT", "-1024"}, {"KV", "120"}, {"MA", "250"},
    {"TR", "500"}, {"TE", "20"}, {"TI", "7"}, {"SPACING", "0.5"}, {"SERIESNUM", "5"}, {"ACQUNUM", "2"},
    {"IMAGENUM", "17"}, {"MONOCHROME", "2"}, {"SAMPLESPERPIXEL", "1"}, {"ALLOCBITS_PER_PIXEL", "16"},
    {"STOREDBITS_PER_PIXEL", "16"}, {"IMAGESZ", "160"}, {"FRAMES", "1"}, {"WINDOWCENTER", "40"},
    {"WINDOWWIDTH", "400"}, {"MININTENSITYSET", "1"}, {"MININTENSITY", "3"}, {"MAXINTENSITY", "977"},
    {"CSAIMAGEHEADERINFOSZ", "100"}, {"STUDYTIME", "101112:50000"}, {"ACQTIME", "101113"},
    {"IMGTIME", "101114"}, {"PATIENTNAME", "Doe^Jane"}, {"PATIENTID", "PID-42"}, {"STUDYDATE", "20240131"},
    {"MODALITY", "CT"}, {"SERIETAG", "1.2.826.0.1.3680043.2.1143.77.3 "}, {"SERIENAME", "Brain 5mm "},
    {"STUDYTAG", "1.2.826.0.1.3680043.2.1143.77.2 "}, {"FRAMEOFREF", "1.2.826.0.1.3680043.2.1143.77.4 "},
    {"STUDYID", "S7"}, {"PATBIRTHDAY", "19600229"}, {"PATSEX", "M "}, {"SOPUID", "1.2.826.0.1.3680043.2.1143.77.1"},
    {"ACCESSION", "ACC123"}, {"IMAGETYPE", "ORIGINAL\\PRIMARY\\AXIAL"}, {"PATIENTPOS", "HFS "},
    {"MANUFACTURER", "SIEMENS"}, {"STUDDESCRIPT", "Head perfusion"}, {"REFERRINGPHYSICIAN", "Who^Doctor"},
    {"INSTITUTION", "General Hospital"}, {"CTPATIENTORIENT", "L\\P "}, {"LHDROK", "1"}, {"LIMAGEFORMATOK", "1"},
};

// Fields that hold file offsets or name the writing software: they differ by encoding.
const std::set<std::string> kEncodingFields = {"IMAGESTART", "NAMEPOS", "SERIENAMEPOS", "STUDYDATEPOS", "ACCESSIONPOS",
                                               "CSAIMAGEHEADERINFOPOS", "ICUID", "LITTLE_ENDIAN"};

class DicomReaderTest : public ::testing::Test {
protected:
    // A new fixture object is built for each test, so names such as base.dcm can be used again
    // from test to test.
    ScratchFolder folder_{"dicomreader"};
};

// One data set written in every transfer syntax and byte order, with and without a meta
// group and with undefined lengths, reads into the same fields; the bytes at IMAGESTART are
// the pixel data in the stated byte order; the CSA offset points at the CSA header.
TEST_F(DicomReaderTest, EveryEncodingGivesTheSameFields) {
    ASSERT_TRUE(generate(folder_, {{"base", ""}}));
    const std::string base = folder_.file("base.dcm");
    // One way of writing the base file and what must follow from it. imageInPlace is false where
    // the pixels exist only after inflating, so that no file offset can lead to them. metaGroup is
    // false where the converter leaves out the group that names the stored SOP class.
    struct Variant {
        std::string name;
        std::vector<std::string> tool;  // converter and its options; empty: the base file
        int littleEndian;
        bool imageInPlace;
        bool metaGroup;
    };
    const std::vector<Variant> variants = {
        {"explicit-little", {}, 1, true, true},
        {"implicit-little", {"dcmconv", "+ti"}, 1, true, true},
        {"explicit-big", {"dcmconv", "+tb"}, 0, true, true},
        {"undefined-lengths", {"dcmconv", "+te", "-e"}, 1, true, true},
        {"implicit-no-meta", {"dcmconv", "-F", "+ti"}, 1, true, false},
        {"explicit-no-meta", {"dcmconv", "-F", "+te"}, 1, true, false},
        {"implicit-undefined", {"dcmconv", "+ti", "-e"}, 1, true, true},
        {"gdcm-implicit", {"gdcmconv", "--implicit"}, 1, true, true},
        {"deflated", {"dcmconv", "+td"}, 1, false, true},
        {"no-preamble", {"strip-preamble"}, 1, true, true},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        std::string path = base;
        // This name is a mark for the loop and not a program; any other tool named in the table is
        // run.
        if (v.tool == std::vector<std::string>{"strip-preamble"}) {
            // "DICM" at the very start, as some writers leave it.
            path = folder_.file(v.name + ".dcm");
            const std::vector<uint8_t> all = readBytes(base);
            // Dropping the first 128 bytes makes the file begin with "DICM".
            writeBytes(path, std::vector<uint8_t>(all.begin() + 128, all.end()));
        } else if (!v.tool.empty()) {
            path = folder_.file(v.name + ".dcm");
            // The table holds only the program and its options; input and output go last, in that
            // order.
            std::vector<std::string> argv = v.tool;
            argv.push_back(base);
            argv.push_back(path);
            ASSERT_EQ(runProgram(argv).status, 0);
        }
        Fields f = readFields(path);
        // The data set also carries an icon of 2 rows and 3 columns with 8-bit pixels of its own.
        // Dimensions of 10 x 8 and an IMAGESZ of 10 * 8 * 2 = 160 therefore also show that values
        // inside a sequence item do not replace those of the image. SPACING 0.5 is the slice
        // distance 3.0 less the thickness 2.5.
        for (const auto& [name, value] : kBaseFields) {
            if (name == "LIMAGEFORMATOK") continue;
            // An image unusable in place ends the walk at the CSA header, before the pixels.
            if (!v.imageInPlace && (name == "IMAGESZ" || name == "CSAIMAGEHEADERINFOSZ")) continue;
            EXPECT_EQ(f[name], value) << name;
        }
        EXPECT_EQ(f["LIMAGEFORMATOK"], v.imageInPlace ? "1" : "0");
        EXPECT_EQ(f["LITTLE_ENDIAN"], std::to_string(v.littleEndian));
        // The media UID is taken from the meta group alone: without that group the record gives
        // the UID ending in .4, although the data set itself names the CT class ending in .2.
        EXPECT_EQ(f["MEDIAUID"], v.metaGroup ? "1.2.840.10008.5.1.4.1.1.2" : "1.2.840.10008.5.1.4.1.1.4");
        EXPECT_EQ(f.count("MESSAGE"), 0u);
        EXPECT_EQ(f.count("FAILURE"), 0u);
        const std::vector<uint8_t> bytes = readBytes(path);
        if (!v.imageInPlace) {
            // Offsets into an inflated data set would point into compressed bytes.
            EXPECT_EQ(f["IMAGESTART"], "0");
            EXPECT_EQ(f["NAMEPOS"], "0");
            continue;
        }
        const std::size_t start = std::stoul(f["IMAGESTART"]);
        // The file ends with the 80 pixels of two bytes, so a start too far back in the file is
        // caught here and the loop below stays inside the buffer.
        ASSERT_LE(start + 160, bytes.size());
        for (int i = 0; i < 80; ++i) {
            // Pixel 0 is -100 and pixel 79 is 79 * 7 - 100 = 453. The bytes are joined by hand in
            // the variant's order, so the offset is checked against the file and not against
            // another result of the reader.
            const int16_t expected = int16_t(i * 7 - 100);
            const uint8_t* p = bytes.data() + start + 2 * i;
            const int16_t got = v.littleEndian ? int16_t(p[0] | (p[1] << 8)) : int16_t((p[0] << 8) | p[1]);
            ASSERT_EQ(got, expected) << "pixel " << i;
        }
        // The element holds "SV10", four more bytes and 92 zeros, 100 in all as
        // CSAIMAGEHEADERINFOSZ says, so its first four bytes identify the place.
        const std::size_t csa = std::stoul(f["CSAIMAGEHEADERINFOPOS"]);
        ASSERT_LE(csa + 4, bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + csa), 4), "SV10");
        // The position is that of the value itself, behind the tag, the VR and the length, so the
        // name can be found in the file without parsing it again.
        const std::size_t name = std::stoul(f["NAMEPOS"]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + name), 8), "Doe^Jane");
    }
}

// A Part 10 file whose preamble holds a TIFF header (a dual-format file) reads as the same file
// with an empty preamble; without "DICM" behind the preamble the same bytes are a TIFF image.
TEST_F(DicomReaderTest, DualFormatFilesAreDicom) {
    // A 2 x 2 8-bit TIFF whose pixels lie at 104, all inside the preamble.
    const std::string tiff = R"PY(
import struct
def tiff(mark):
    e = '<' if mark == b'II' else '>'
    entries = [(256, 3, 2), (257, 3, 2), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, 104), (277, 3, 1),
               (279, 4, 4)]
    out = mark + struct.pack(e + 'HIH', 42, 8, len(entries))
    for tag, kind, value in entries:
        out += struct.pack(e + 'HHIHH', tag, kind, 1, value, 0) if kind == 3 else struct.pack(e + 'HHII', tag, kind, 1, value)
    return (out + struct.pack(e + 'I', 0)).ljust(104, b'\0') + bytes([10, 20, 30, 40])
)PY";
    // Both settings have to change together. The script writes the data set by the is_implicit_VR
    // flag and merely names the syntax in the meta group, so setting one alone would give a file
    // that contradicts itself.
    const std::string implicit = "ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2'; ds.is_implicit_VR = True\n";
    ASSERT_TRUE(generate(folder_, {{"plain", ""},
                                   {"plain_implicit", implicit},
                                   {"tiff_ii", tiff + "ds.preamble = tiff(b'II')"},
                                   {"tiff_mm", tiff + "ds.preamble = tiff(b'MM')"},
                                   {"tiff_ii_implicit", implicit + tiff + "ds.preamble = tiff(b'II')"}}));
    struct Case {
        std::string dual, plain;
    };
    // The implicit file needs its own partner, because offsets such as IMAGESTART differ between
    // the two encodings.
    for (const Case& c : {Case{"tiff_ii", "plain"}, Case{"tiff_mm", "plain"}, Case{"tiff_ii_implicit", "plain_implicit"}}) {
        const std::string path = folder_.file(c.dual + ".dcm");
        Fields f = readFields(path);
        // The whole records are compared, offsets included: a filled preamble takes the same 128
        // bytes as an empty one, so nothing behind it moves.
        EXPECT_EQ(f, readFields(folder_.file(c.plain + ".dcm"))) << c.dual;
        EXPECT_EQ(f["LHDROK"] + f["LIMAGEFORMATOK"], "11") << c.dual;
        EXPECT_EQ(f["XYZDIM[1]"] + "x" + f["XYZDIM[2]"], "10x8") << c.dual;
        const std::vector<uint8_t> bytes = readBytes(path);
        const std::size_t start = std::stoul(f["IMAGESTART"]);
        ASSERT_LE(start + 160, bytes.size()) << c.dual;
        EXPECT_EQ(int16_t(bytes[start] | (bytes[start + 1] << 8)), -100) << c.dual << ": the first pixel";

        // Without "DICM" the same bytes go to the TIFF reader.
        std::vector<uint8_t> plainTiff = bytes;
        // The marker sits right behind the 128-byte preamble. Overwriting these four bytes is the
        // only change, so the marker alone decides which reader gets the file.
        std::memcpy(plainTiff.data() + 128, "XXXX", 4);
        writeBytes(folder_.file(c.dual + ".tif"), plainTiff);
        f = readFields(folder_.file(c.dual + ".tif"));
        EXPECT_EQ(f["LHDROK"] + f["LIMAGEFORMATOK"], "11") << c.dual;
        // 2 x 2 at 8 bits comes from the TIFF directory, while the DICOM data set further on still
        // says 10 x 8 at 16 bits.
        EXPECT_EQ(f["XYZDIM[1]"] + "x" + f["XYZDIM[2]"] + "x" + f["ALLOCBITS_PER_PIXEL"], "2x2x8") << c.dual;
        // This is the strip offset that the directory gives in tag 273.
        EXPECT_EQ(f["IMAGESTART"], "104") << c.dual;
    }
}

// The dump tool prints what the reader reads, flags and messages included.
TEST_F(DicomReaderTest, DumpToolPrintsTheRecord) {
    // 32 allocated bits give a readable header, an unusable image and a message, so the output has
    // both flags in different states and a message line to compare.
    ASSERT_TRUE(generate(folder_, {{"bits32", "ds.BitsAllocated = 32"}}));
    const std::string path = folder_.file("bits32.dcm");
    readertest::ProgramRun run = runProgram({DICOMDATA_DUMP, path});
    ASSERT_EQ(run.status, 0);
    // The tool's text is parsed into the same form as the direct read, so the comparison covers
    // the fields without listing them here.
    EXPECT_EQ(readertest::parseFields(run.output), readFields(path));
    EXPECT_NE(run.output.find("XYZDIM[4]=1\n"), std::string::npos);
    EXPECT_NE(run.output.find("LHDROK=1\nLIMAGEFORMATOK=0\nMESSAGE=This software only reads 8, 12 and 16 bit DICOM "
                              "files. This file allocates 32 bits per voxel.\n"),
              std::string::npos);
    // Called without a file name the tool ends with status 2, which a script can tell from the 0
    // of a finished dump.
    EXPECT_EQ(runProgram({DICOMDATA_DUMP}).status, 2);
}

// The numeric and vendor rules of the tag handlers.
TEST_F(DicomReaderTest, TagRules) {
    // One rule of the reader: statements that change the base data set, and the fields that must
    // come out. Only the fields the rule touches are listed, so the other fields are not checked
    // by the case.
    struct Case {
        std::string name;
        std::string code;
        Fields expected;
        // The variants differ in a few tags. Manager takes the effective echo time (0018,9082)
        // when the file has no EchoTime, where Perfusion leaves TE at 0. Perfusion fills CTPITCH,
        // which Manager leaves at 0. For one maker Manager accepts the standard gradient direction
        // and Perfusion does not.
        DicomReaderVariant variant = DicomReaderVariant::Manager;
    };
    // The text '500' has an odd length and is stored with a pad blank, which must not spoil the
    // number. Other makers' b-values have rules of their own below: 1000000600 loses its leading
    // 1000000000 and gives 600, while 1000 stays as it is. A b-value stored as a float is rounded
    // half to even, so 999.5 and 1000.5 both give 1000.
    const std::string siemensDiffusion =
        "ds.add_new(0x00190010, 'LO', 'SIEMENS MR HEADER'); ds.add_new(0x0019100C, 'IS', '500');"
        "ds.add_new(0x0019100E, 'FD', [0.25, -0.5, 0.75])";
    // The base maker's series number 4005 splits into series 4 and image 4005 * 1000 + 12 =
    // 4005012; another maker keeps 4005 and 12. SPACING is 5 - 4 = 1, or 5 - 1 = 4 without a
    // thickness, as a cleared record holds 1. Slopes of 0 and 0.00005 give 1. Windows round half
    // to even: 40.5 to 40, 41.5 to 42. Numbers stored with swapped bytes are turned round, 0x1000
    // to 16 and 0x0A00 to 10. Fifty frames would need 8000 bytes; with 160 present XYZDIM[3] stays
    // 1.
    const std::vector<Case> cases = {
        {"siemens_numbering", "ds.SeriesNumber = 4005; ds.InstanceNumber = 12", {{"SERIESNUM", "4"}, {"IMAGENUM", "4005012"}}},
        {"numbering_other_maker", "ds.Manufacturer = 'GE MEDICAL SYSTEMS'; ds.SeriesNumber = 4005; ds.InstanceNumber = 12",
         {{"MANUFACTURER", "GEMS"}, {"SERIESNUM", "4005"}, {"IMAGENUM", "12"}}},
        {"window_halves_to_even", "ds.WindowCenter = '40.5'; ds.WindowWidth = '41.5'",
         {{"WINDOWCENTER", "40"}, {"WINDOWWIDTH", "42"}}},
        {"window_first_of_several", "ds.WindowCenter = ['-600', '40']; ds.WindowWidth = ['1500', '80']",
         {{"WINDOWCENTER", "-600"}, {"WINDOWWIDTH", "1500"}}},
        // Not finite, or beyond 32 bits: the default 0 (the viewer's default window) and a line.
        {"window_not_finite", "ds.WindowCenter = 'nan'; ds.WindowWidth = 'inf'",
         {{"WINDOWCENTER", "0"}, {"WINDOWWIDTH", "0"},
          {"MESSAGE", "The Window Center of this file is not a finite number: the default window 250/500 is used.|"
                      "The Window Width of this file is not a finite number: the default window 250/500 is used."}}},
        {"window_beyond_32_bits", "ds.WindowCenter = '40'; ds.WindowWidth = '1e30'",
         {{"WINDOWCENTER", "40"}, {"WINDOWWIDTH", "0"},
          {"MESSAGE", "The Window Width of this file is not a finite number: the default window 250/500 is used."}}},
        {"slope_zero", "ds.RescaleSlope = '0'", {{"INTENSCALE", "1"}}},
        {"slope_tiny", "ds.RescaleSlope = '0.00005'", {{"INTENSCALE", "1"}}},
        {"slope_half", "ds.RescaleSlope = '0.5'", {{"INTENSCALE", "0.5"}}},
        {"spacing_minus_thickness", "ds.SliceThickness = '4'; ds.SpacingBetweenSlices = '5'", {{"SPACING", "1"}}},
        {"spacing_without_thickness", "del ds.SliceThickness; ds.SpacingBetweenSlices = '5'", {{"SPACING", "4"}}},
        {"single_pixel_spacing", "ds.PixelSpacing = '0.7'", {{"XYZMM[1]", "0.7"}, {"XYZMM[2]", "0.7"}}},
        {"effective_echo_after_echo", "ds.add_new(0x00189082, 'FD', 30.0)", {{"TE", "20"}}},
        {"effective_echo_alone", "del ds.EchoTime; ds.add_new(0x00189082, 'FD', 30.0)", {{"TE", "30"}}},
        {"effective_echo_perfusion", "del ds.EchoTime; ds.add_new(0x00189082, 'FD', 30.0)", {{"TE", "0"}},
         DicomReaderVariant::Perfusion},
        {"ct_pitch_manager", "ds.add_new(0x00189311, 'FD', 0.9)", {{"CTPITCH", "0"}}},
        {"ct_pitch_perfusion", "ds.add_new(0x00189311, 'FD', 0.9)", {{"CTPITCH", "0.9"}}, DicomReaderVariant::Perfusion},
        {"standard_diffusion", "ds.add_new(0x00189087, 'FD', 800.0); ds.add_new(0x00189089, 'FD', [0.6, 0.0, -0.8])",
         {{"DIFFUSIONBVALUE", "800"}, {"DIFFDIRX", "0.6"}, {"DIFFDIRZ", "-0.8"}}},
        {"standard_gradient_own_maker_manager",
         "ds.Manufacturer = 'MARVOLT'; ds.add_new(0x00189089, 'FD', [0.6, 0.0, -0.8])", {{"DIFFDIRX", "0.6"}}},
        {"standard_gradient_own_maker_perfusion",
         "ds.Manufacturer = 'MARVOLT'; ds.add_new(0x00189089, 'FD', [0.6, 0.0, -0.8])", {{"DIFFDIRX", "0"}},
         DicomReaderVariant::Perfusion},
        {"standard_gradient_other_maker",
         "ds.Manufacturer = 'Philips'; ds.add_new(0x00189089, 'FD', [0.6, 0.0, -0.8])", {{"DIFFDIRX", "0"}}},
        {"siemens_diffusion_padded", siemensDiffusion,
         {{"DIFFUSIONBVALUE", "500"}, {"DIFFDIRX", "0.25"}, {"DIFFDIRY", "-0.5"}, {"DIFFDIRZ", "0.75"}}},
        {"ge_diffusion",
         "ds.Manufacturer = 'GE MEDICAL SYSTEMS'; ds.add_new(0x00430010, 'LO', 'GEMS_PARM_01');"
         "ds.add_new(0x00431039, 'IS', ['1000000600', '8', '0', '0']);"
         "ds.add_new(0x00190010, 'LO', 'GEMS_ACQU_01'); ds.add_new(0x001910BB, 'DS', '0.5');"
         "ds.add_new(0x001910BC, 'DS', '-0.25'); ds.add_new(0x001910BD, 'DS', '1')",
         {{"DIFFUSIONBVALUE", "600"}, {"DIFFDIRX", "0.5"}, {"DIFFDIRY", "-0.25"}, {"DIFFDIRZ", "1"}}},
        {"ge_diffusion_plain", "ds.Manufacturer = 'GE MEDICAL SYSTEMS'; ds.add_new(0x00431039, 'IS', ['1000', '8'])",
         {{"DIFFUSIONBVALUE", "1000"}}},
        {"ge_tag_in_other_maker", "ds.add_new(0x00431039, 'IS', ['1000', '8'])", {{"DIFFUSIONBVALUE", "0"}}},
        {"philips_diffusion_half_up", "ds.Manufacturer = 'Philips Medical Systems'; ds.add_new(0x20011003, 'FL', 999.5)",
         {{"MANUFACTURER", "PHILIPS"}, {"DIFFUSIONBVALUE", "1000"}}},
        {"philips_diffusion_half_down", "ds.Manufacturer = 'Philips Medical Systems'; ds.add_new(0x20011003, 'FL', 1000.5)",
         {{"DIFFUSIONBVALUE", "1000"}}},
        {"philips_private",
         "ds.Manufacturer = 'Philips Medical Systems'; ds.add_new(0x2001100B, 'CS', 'TRANSVERSAL');"
         "ds.add_new(0x20011018, 'SL', 24); ds.add_new(0x20051071, 'FL', 1.5); ds.add_new(0x200510B1, 'FL', -0.5)",
         {{"PHILIPSSLICEORIENT", "TRANSVERSAL "}, {"SLICESPER3DVOL", "24"}, {"ANGULATIONX", "1.5"}, {"DIFFDIRY", "-0.5"}}},
        {"maker_too_short", "ds.Manufacturer = 'GE'", {{"MANUFACTURER", ""}}},
        {"maker_ends_in_punctuation", "ds.Manufacturer = 'TOSHIBA_MEC'", {{"MANUFACTURER", ""}}},
        {"maker_bruker", "ds.Manufacturer = 'Bruker BioSpin'", {{"MANUFACTURER", "BRUCKER"}}},
        {"bits_allocated_24", "ds.BitsAllocated = 24", {{"ALLOCBITS_PER_PIXEL", "8"}, {"SAMPLESPERPIXEL", "3"}}},
        {"bits_allocated_32", "ds.BitsAllocated = 32",
         {{"LHDROK", "1"}, {"LIMAGEFORMATOK", "0"},
          {"MESSAGE", "This software only reads 8, 12 and 16 bit DICOM files. This file allocates 32 bits per voxel."}}},
        {"bits_stored_32", "ds.BitsStored = 32",
         {{"STOREDBITS_PER_PIXEL", "32"}, {"LIMAGEFORMATOK", "0"},
          {"MESSAGE", "This software can only read 8, 12 and 16 bit DICOM files. This file stores 32 bits per voxel."}}},
        {"bits_byte_swapped", "ds.BitsAllocated = 0x1000; ds.BitsStored = 0x1000; ds.Rows = 0x0800; ds.Columns = 0x0A00",
         {{"ALLOCBITS_PER_PIXEL", "16"}, {"STOREDBITS_PER_PIXEL", "16"}, {"XYZDIM[1]", "10"}, {"XYZDIM[2]", "8"},
          {"LIMAGEFORMATOK", "1"}}},
        {"photometric_monochrome1", "ds.PhotometricInterpretation = 'MONOCHROME1'", {{"MONOCHROME", "1"}}},
        {"photometric_ybr", "ds.PhotometricInterpretation = 'YBR_FULL'", {{"MONOCHROME", "4"}}},
        {"photometric_rgb", "ds.PhotometricInterpretation = 'RGB'; ds.PlanarConfiguration = 1",
         {{"MONOCHROME", "3"}, {"PLANARCONFIG", "1"}}},
        {"frames_stored", "ds.NumberOfFrames = 3; ds.PixelData = bytes(480)", {{"FRAMES", "3"}, {"XYZDIM[3]", "3"}}},
        {"frames_beyond_the_data", "ds.NumberOfFrames = 50", {{"FRAMES", "50"}, {"XYZDIM[3]", "1"}}},
        {"siemens_mosaic",
         "ds.Rows = 64; ds.Columns = 64; ds.PixelData = bytes(8192); ds.add_new(0x00191220, 'DS', ['32', '16'])",
         {{"SIEMENSMOSAICX", "2"}, {"SIEMENSMOSAICY", "2"}, {"XYZMM[1]", "0.75"}}},
        {"siemens_order_interleaved",
         "ds.add_new(0x0021134F, 'CS', 'INTERLEAVED'); ds.add_new(0x00211341, 'IS', '36');"
         "ds.add_new(0x0051100E, 'CS', 'Tra')",
         {{"SIEMENSINTERLEAVED", "1"}, {"SIEMENSSLICES", "36"}, {"SIEMENSLICEORIENT", "Tra "}}},
        {"siemens_order_ascending", "ds.add_new(0x0021134F, 'CS', 'ASCENDING')", {{"SIEMENSINTERLEAVED", "0"}}},
        {"protocol_when_no_description", "del ds.SeriesDescription", {{"SERIENAME", "Protocol A"}}},
        {"ge_private_syntax",
         "ds.file_meta.TransferSyntaxUID = '1.2.840.113619.5.2'; ds.is_implicit_VR = True",
         {{"LITTLE_ENDIAN", "0"}, {"PATIENTNAME", "Doe^Jane"}, {"XYZDIM[1]", "10"}, {"LIMAGEFORMATOK", "1"}}},
        {"unknown_standard_syntax", "ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.9.1'",
         {{"LHDROK", "1"}, {"LIMAGEFORMATOK", "0"}, {"PATIENTNAME", "Doe^Jane"},
          {"MESSAGE", "Unable to extract unknown data type: 9"}}},
        {"jpeg_syntax_too_short", "ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.4'",
         {{"LHDROK", "1"}, {"LIMAGEFORMATOK", "0"}, {"MESSAGE", "Unknown Transfer Syntax: JPEG?"}}},
        // A private syntax says nothing of the encoding: the first element tells it.
        {"private_syntax_implicit_data",
         "ds.file_meta.TransferSyntaxUID = '1.3.6.1.4.1.5962.300.1'; ds.is_implicit_VR = True",
         {{"PATIENTNAME", "Doe^Jane"}, {"XYZMM[3]", "2.5"}, {"WINDOWWIDTH", "400"}, {"LHDROK", "1"},
          {"MESSAGE", "Unable to extract unknown data type: 0"}}},
        {"long_private_value", "ds.add_new(0x00091030, 'OB', bytes(70000))",
         {{"PATIENTNAME", "Doe^Jane"}, {"LHDROK", "1"}, {"LIMAGEFORMATOK", "1"}}},
    };
    std::vector<GeneratedCase> gen;
    // All cases go into one list, so a single Python run writes every file before the first is
    // read.
    for (const Case& c : cases) gen.push_back({c.name, c.code});
    ASSERT_TRUE(generate(folder_, gen));
    for (const Case& c : cases) {
        Fields f = readFields(folder_.file(c.name + ".dcm"), c.variant);
        for (const auto& [name, value] : c.expected) EXPECT_EQ(f[name], value) << c.name << ": " << name;
        // A case that lists no message demands silence, so a rule that starts to print something
        // fails even when its fields are right.
        if (!c.expected.count("MESSAGE")) {
            EXPECT_EQ(f.count("MESSAGE"), 0u) << c.name << ": " << f["MESSAGE"];
        }
    }
}

// Names, IDs and descriptions read as UTF-8 in every character set DICOM defines, through the
// escape sequences of the ISO 2022 forms; a file without (0008,0005) reads as Latin-1; a
// person name keeps its "=" groups; no control character or NUL reaches a field; an item's
// own character set ends with the item. Odd values carry their pad blank.
TEST_F(DicomReaderTest, TextsOfEveryCharacterSetReadAsUtf8) {
    // As in TagRules, a case lists only the fields it is about; the reads below use the default
    // variant.
    struct Case {
        std::string name;
        std::string code;
        Fields expected;
    };
    // The doubled backslashes leave \xfc in the Python source, where it stands for one byte in a
    // bytes literal. Giving bytes and not text keeps pydicom from choosing the encoding, so the
    // file holds exactly what the case says.
    const std::string latin1 = "ds.add_new(0x00100010, 'PN', b'M\\xfcller^J\\xfcrgen');"
                               "ds.add_new(0x0008103E, 'LO', b'Sch\\xe4del nativ');"
                               "ds.add_new(0x00080080, 'LO', b'Klinikum S\\xfcd');";
    // Padding follows the stored length, not the number of letters. "Müller^Jürgen" takes 13 bytes
    // in Latin-1 and gets a blank, "Klinikum Süd" takes 12 and gets none. In UTF-8 "Schädel nativ"
    // grows from 13 to 14 bytes, so the blank seen here is absent in the utf8_german case.
    const Fields latin1Fields = {{"PATIENTNAME", "Müller^Jürgen "}, {"SERIENAME", "Schädel nativ "},
                                 {"INSTITUTION", "Klinikum Süd"}};
    // Works on a copy, since f comes by value, so latin1Fields stays the same for the next case; a
    // name that is already there gets the new value.
    auto with = [](Fields f, std::initializer_list<std::pair<const std::string, std::string>> more) {
        for (const auto& [k, v] : more) f[k] = v;
        return f;
    };
    // ESC $ B switches to two-byte JIS X 0208 and ESC ( B back to ASCII, so ^ and = stand outside
    // the two-byte text. ESC $ ) C and ESC $ ) A put the Korean and Chinese sets into the upper
    // half of the byte range, beside ASCII. An empty first character set means the default one
    // until an escape comes. An unknown set falls back to Latin-1. In the controls case each
    // control gives one blank, U+2028 as well, and in the description "x=y" plus ESC becomes "x y
    // ".
    const std::vector<Case> cases = {
        {"latin1", "ds.SpecificCharacterSet = 'ISO_IR 100';" + latin1,
         with(latin1Fields, {{"characterSet", "ISO_IR 100"}})},
        {"no_character_set", latin1, with(latin1Fields, {{"characterSet", ""}})},
        {"unknown_character_set", "ds.SpecificCharacterSet = 'ISO_IR 999';" + latin1, latin1Fields},
        {"utf8_german",
         "ds.SpecificCharacterSet = 'ISO_IR 192'; ds.add_new(0x00100010, 'PN', 'Müller^Jürgen'.encode());"
         "ds.add_new(0x0008103E, 'LO', 'Schädel nativ'.encode())",
         {{"PATIENTNAME", "Müller^Jürgen "}, {"SERIENAME", "Schädel nativ"}, {"characterSet", "ISO_IR 192"}}},
        {"utf8_greek", "ds.SpecificCharacterSet = 'ISO_IR 192'; ds.add_new(0x00100010, 'PN', 'Ωμέγα^Άλφα'.encode())",
         {{"PATIENTNAME", "Ωμέγα^Άλφα "}}},
        {"utf8_japanese", "ds.SpecificCharacterSet = 'ISO_IR 192'; ds.add_new(0x00100010, 'PN', '山田^太郎'.encode())",
         {{"PATIENTNAME", "山田^太郎 "}}},
        {"greek", "ds.SpecificCharacterSet = 'ISO_IR 126'; ds.add_new(0x00100010, 'PN', 'Ωμέγα^Άλφα'.encode('iso8859_7'))",
         {{"PATIENTNAME", "Ωμέγα^Άλφα"}}},
        {"cyrillic", "ds.SpecificCharacterSet = 'ISO_IR 144'; ds.add_new(0x00100010, 'PN', 'Иванов^Иван'.encode('iso8859_5'))",
         {{"PATIENTNAME", "Иванов^Иван "}}},
        {"hebrew", "ds.SpecificCharacterSet = 'ISO_IR 138'; ds.add_new(0x00100010, 'PN', 'שרון^דבורה'.encode('iso8859_8'))",
         {{"PATIENTNAME", "שרון^דבורה"}}},
        {"thai", "ds.SpecificCharacterSet = 'ISO_IR 166'; ds.add_new(0x00100010, 'PN', 'สมชาย'.encode('tis_620'))",
         {{"PATIENTNAME", "สมชาย "}}},
        {"iso2022_ir87",
         "ds.SpecificCharacterSet = ['', 'ISO 2022 IR 87'];"
         "ds.add_new(0x00100010, 'PN', b'Yamada^Tarou=\\x1b$B;3ED\\x1b(B^\\x1b$BB@O:\\x1b(B=\\x1b$B$d$^$@\\x1b(B^"
         "\\x1b$B$?$m$&\\x1b(B'); ds.add_new(0x0008103E, 'LO', b'\\x1b$BF,It\\x1b(B')",
         {{"PATIENTNAME", "Yamada^Tarou=山田^太郎=やまだ^たろう"}, {"SERIENAME", "頭部"},
          {"characterSet", "\\ISO 2022 IR 87"}}},
        {"iso2022_ir13_ir87",
         "ds.SpecificCharacterSet = ['ISO 2022 IR 13', 'ISO 2022 IR 87'];"
         "ds.add_new(0x00100010, 'PN', b'\\xd4\\xcf\\xc0\\xde^\\xc0\\xdb\\xb3=\\x1b$B;3ED\\x1b(J^\\x1b$BB@O:\\x1b(J="
         "\\x1b$B$d$^$@\\x1b(J^\\x1b$B$?$m$&\\x1b(J')",
         {{"PATIENTNAME", "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう"}}},
        {"jis_x0201", "ds.SpecificCharacterSet = 'ISO_IR 13'; ds.add_new(0x00100010, 'PN', b'\\xd4\\xcf\\xc0\\xde^\\xc0\\xdb\\xb3')",
         {{"PATIENTNAME", "ﾔﾏﾀﾞ^ﾀﾛｳ"}}},
        {"iso2022_ir159",
         "ds.SpecificCharacterSet = ['', 'ISO 2022 IR 87', 'ISO 2022 IR 159'];"
         "ds.add_new(0x00100010, 'PN', b'Test^\\x1b$(D0!\\x1b(B')",
         {{"PATIENTNAME", "Test^丂"}}},
        {"iso2022_ir149",
         "ds.SpecificCharacterSet = ['', 'ISO 2022 IR 149'];"
         "ds.add_new(0x00100010, 'PN', b'Hong^Gildong=\\x1b$)C\\xfb\\xf3^\\x1b$)C\\xd1\\xce\\xd4\\xd7=\\x1b$)C\\xc8\\xab^"
         "\\x1b$)C\\xb1\\xe6\\xb5\\xbf')",
         {{"PATIENTNAME", "Hong^Gildong=洪^吉洞=홍^길동"}}},
        {"iso2022_ir58",
         "ds.SpecificCharacterSet = ['', 'ISO 2022 IR 58'];"
         "ds.add_new(0x00100010, 'PN', b'Zhang^XiaoDong=\\x1b$)A\\xd5\\xc5^\\x1b$)A\\xd0\\xa1\\xb6\\xab=')",
         {{"PATIENTNAME", "Zhang^XiaoDong=张^小东= "}}},
        {"gb18030", "ds.SpecificCharacterSet = 'GB18030'; ds.add_new(0x00100010, 'PN', 'Wang^XiaoDong=王^小东='.encode('gb18030'))",
         {{"PATIENTNAME", "Wang^XiaoDong=王^小东="}}},
        {"gbk", "ds.SpecificCharacterSet = 'GBK'; ds.add_new(0x00100010, 'PN', '王^小东'.encode('gbk'))",
         {{"PATIENTNAME", "王^小东 "}}},
        // Every field of these value representations is decoded.
        {"ids_and_descriptions",
         "ds.SpecificCharacterSet = 'ISO_IR 100'; ds.add_new(0x00100020, 'LO', b'\\xc4-17');"
         "ds.add_new(0x00080050, 'SH', b'Nr\\xb0 5'); ds.add_new(0x00200010, 'SH', b'\\xe9t1');"
         "ds.add_new(0x00080090, 'PN', b'Dr^M\\xfcller'); ds.add_new(0x00081030, 'LO', b'Sch\\xe4del');"
         "del ds.SeriesDescription; ds.add_new(0x00181030, 'LO', b'Proto\\xdf')",
         {{"PATIENTID", "Ä-17"}, {"ACCESSION", "Nr° 5 "}, {"STUDYID", "ét1 "}, {"REFERRINGPHYSICIAN", "Dr^Müller "},
          {"STUDDESCRIPT", "Schädel "}, {"SERIENAME", "Protoß"}}},
        // Controls, NUL and line breaks read as blanks; "=" is kept only in a person name.
        {"controls",
         "ds.SpecificCharacterSet = 'ISO_IR 192';"
         "ds.add_new(0x00100010, 'PN', 'A\\u0085B\\u2028C'.encode() + b'\\x00D\\tE=F\\r\\n');"
         "ds.add_new(0x0008103E, 'LO', b'x=y\\x1b')",
         {{"PATIENTNAME", "A B C D E=F  "}, {"SERIENAME", "x y "}}},
        // Bytes that are not UTF-8 under ISO_IR 192 read as Latin-1.
        {"not_utf8", "ds.SpecificCharacterSet = 'ISO_IR 192'; ds.add_new(0x00100010, 'PN', b'M\\xfcller')",
         {{"PATIENTNAME", "Müller"}}},
        {"item_character_set_ends_with_the_item",
         "ds.SpecificCharacterSet = 'ISO_IR 100';"
         "item = Dataset(); item.SpecificCharacterSet = 'ISO_IR 144'; item.add_new(0x00100010, 'PN', b'\\xb8\\xd2');"
         "item.is_undefined_length_sequence_item = True; sq = Sequence([item]); sq.is_undefined_length = True;"
         "ds.add_new(0x00081120, 'SQ', sq);" + latin1,
         with(latin1Fields, {{"characterSet", "ISO_IR 100"}})},
    };
    std::vector<GeneratedCase> gen;
    for (const Case& c : cases) gen.push_back({c.name, c.code});
    ASSERT_TRUE(generate(folder_, gen));
    for (const Case& c : cases) {
        Fields f = readFields(folder_.file(c.name + ".dcm"));
        // The header counts as read in every case, an unknown character set or bytes that do not
        // fit the stated one included.
        EXPECT_EQ(f["LHDROK"], "1") << c.name;
        for (const auto& [name, value] : c.expected) EXPECT_EQ(f[name], value) << c.name << ": " << name;
    }
}

// Compressed pixel data are located, never read: the offsets point at the first fragment
// of the compressed stream, and a JPEG file's image is flagged unusable in place.
TEST_F(DicomReaderTest, CompressedFilesAreLocated) {
    // Random pixels barely compress, so the stream stays well over a kilobyte and the size checks
    // below mean something. The fixed seed gives the same pixels on each run.
    ASSERT_TRUE(generate(folder_, {{"big", "ds.Rows = 64; ds.Columns = 64;"
                                           "ds.PixelData = np.random.default_rng(3).integers(0, 4000, 4096)"
                                           ".astype('<i2').tobytes()"}}));
    const std::string big = folder_.file("big.dcm");
    const std::string rle = folder_.file("rle.dcm"), jpeg = folder_.file("jpeg.dcm");
    ASSERT_EQ(runProgram({"dcmcrle", big, rle}).status, 0);
    // The option selects lossless JPEG, which the flags near the end of this test depend on.
    ASSERT_EQ(runProgram({"dcmcjpeg", "+e1", big, jpeg}).status, 0);

    Fields f = readFields(rle);
    EXPECT_EQ(f["LHDROK"], "1");
    // Run-length data count as usable although they are compressed; RUNLENGTHENCODING tells the
    // caller that the bytes at COMPRESSOFFSET still need decoding.
    EXPECT_EQ(f["LIMAGEFORMATOK"], "1");
    EXPECT_EQ(f["RUNLENGTHENCODING"], "1");
    EXPECT_EQ(f["PATIENTNAME"], "Doe^Jane");
    std::vector<uint8_t> bytes = readBytes(rle);
    std::size_t off = std::stoul(f["COMPRESSOFFSET"]), size = std::stoul(f["COMPRESSSZ"]);
    // Encapsulated pixel data begin with an offset table item, which for a single frame holds at
    // most four bytes. A size over 1024 therefore means that the fragment was found and not the
    // table.
    ASSERT_GT(size, 1024u);
    ASSERT_LE(off + size, bytes.size());
    // The item tag and length just before the fragment, and the RLE header's two segments.
    EXPECT_EQ(bytes[off - 8], 0xFE);
    // An item header is eight bytes: a tag that starts with FE, then the length, little endian.
    // The length must equal COMPRESSSZ, which ties offset and size to the same item.
    EXPECT_EQ(uint32_t(bytes[off - 4] | bytes[off - 3] << 8 | bytes[off - 2] << 16 | bytes[off - 1] << 24), size);
    // An RLE frame starts with its number of segments, and 16-bit grey pixels take two, one for
    // each byte of the pixel.
    EXPECT_EQ(bytes[off], 2);

    f = readFields(jpeg);
    EXPECT_EQ(f["LHDROK"], "1");
    EXPECT_EQ(f["LIMAGEFORMATOK"], "0");
    EXPECT_EQ(f["PATIENTNAME"], "Doe^Jane");
    EXPECT_EQ(f.count("MESSAGE"), 0u);

    // With the JPEG tables asked for, the lossless syntax is flagged and its frame located.
    DICOMdata d;
    bool hdr = false, img = false;
    std::string text, name = jpeg;
    // The first flag asks for the JPEG table. In this mode the image counts as usable, where the
    // plain read above gave LIMAGEFORMATOK 0 for the same file, so callers must look at the JPEG
    // flags before they take the pixels as raw.
    DicomReadResult r = READ_DICOM_DATA(true, false, false, false, true, true, false, d, hdr, img, text, name);
    EXPECT_TRUE(hdr);
    EXPECT_TRUE(img);
    EXPECT_TRUE(d.JPEGLOSSLESSCPT);
    EXPECT_FALSE(d.JPEGLOSSYCPT);
    bytes = readBytes(jpeg);
    ASSERT_GT(d.COMPRESSSZ, 1024);
    // Makes room for the two marker bytes that are read next.
    ASSERT_LE(std::size_t(d.COMPRESSOFFSET) + 2, bytes.size());
    EXPECT_EQ(bytes[d.COMPRESSOFFSET], 0xFF);
    EXPECT_EQ(bytes[d.COMPRESSOFFSET + 1], 0xD8);  // start of image
    // The file has one frame, so the table has one entry, and it must agree with COMPRESSOFFSET.
    ASSERT_EQ(r.GECATJPEG_POS_TABLE.size(), 1u);
    EXPECT_EQ(r.GECATJPEG_POS_TABLE[0], d.COMPRESSOFFSET);
    EXPECT_TRUE(text.empty());
}

// Whether a file holds all of its pixel data, for a caller that takes files still being
// written: whole and cut files of each encoding, and an object that has no pixel data.
TEST_F(DicomReaderTest, PixelDataExtentIsToldWhenAsked) {
    ASSERT_TRUE(generate(folder_, {{"plain", "ds.Rows = 64; ds.Columns = 64;"
                                             "ds.PixelData = np.random.default_rng(5).integers(0, 4000, 4096)"
                                             ".astype('<i2').tobytes()"}}));
    const std::string plain = folder_.file("plain.dcm");
    // One way of storing the same 64 x 64 image. The last word of the command is the output path,
    // which the loop relies on to find the file.
    struct Encoding {
        const char* name;
        std::vector<std::string> command;  // writes the file from plain; empty: plain itself
    };
    const Encoding encodings[] = {
        {"plain", {}},
        {"rle", {"dcmcrle", plain, folder_.file("rle.dcm")}},
        {"jpeg", {"dcmcjpeg", "+e1", plain, folder_.file("jpeg.dcm")}},
        {"deflated", {"dcmconv", "+td", plain, folder_.file("deflated.dcm")}},
        {"group length", {"dcmcjpeg", "+e1", "+g", plain, folder_.file("group length.dcm")}},
    };
    // Sets checkPixelData, without which the extent stays NotReached. A new record for each call
    // keeps one file's values out of the next.
    auto extentOf = [](const std::string& file) {
        DICOMdata d;
        return readDicomHeader(file, d, {.showMessages = false, .checkPixelData = true}).pixelData;
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        const std::string file = e.command.empty() ? plain : e.command.back();
        if (!e.command.empty()) {
            ASSERT_EQ(runProgram(e.command).status, 0);
        }
        EXPECT_EQ(extentOf(file), PixelDataExtent::Complete);
        const std::vector<uint8_t> bytes = readBytes(file);
        // Inside the pixel data (the header of these files is larger than their pixels).
        for (std::size_t keep : {bytes.size() - 1, bytes.size() - 8, bytes.size() - 1000}) {
            // One byte less is the smallest possible cut. Eight bytes less takes away the
            // delimiter that closes encapsulated pixel data, and 1000 less ends within the pixels
            // themselves. The same file name is overwritten each time.
            writeBytes(folder_.file("cut.dcm"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + keep));
            EXPECT_EQ(extentOf(folder_.file("cut.dcm")), PixelDataExtent::Cut) << "kept " << keep;
        }
        // Without the option nothing is looked at.
        DICOMdata d;
        // NotReached is a different answer from None: the first says that nobody looked, the
        // second that the file ended without pixel data.
        EXPECT_EQ(readDicomHeader(file, d).pixelData, PixelDataExtent::NotReached);
    }
    // A PDF wrapped as DICOM ends, whole, without pixel data.
    writeBytes(folder_.file("report.pdf"), {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', '%', '%', 'E', 'O', 'F', '\n'});
    ASSERT_EQ(runProgram({"pdf2dcm", folder_.file("report.pdf"), folder_.file("report.dcm")}).status, 0);
    // Cut would be wrong here, since a caller waiting for a file to be finished would then wait
    // for pixels that never come.
    EXPECT_EQ(extentOf(folder_.file("report.dcm")), PixelDataExtent::None);
}

// Palette tables are loaded only when asked for, last entry first, as the high bytes; the
// description text holds one line per element.
TEST_F(DicomReaderTest, ColourTablesAndDescriptionText) {
    ASSERT_TRUE(generate(folder_, {{"palette", "ds.PhotometricInterpretation = 'PALETTE COLOR';"
                                               "ds.add_new(0x00281201, 'OW', bytes([0x00, 0x10, 0x00, 0x20, 0x00, 0x30]))"}}));
    std::string name = folder_.file("palette.dcm");
    // The same file is read with and without the tables. The flags and the text must not depend on
    // the choice; only RED_TABLE does.
    for (bool tables : {false, true}) {
        DICOMdata d;
        bool hdr = false, img = false;
        std::string text;
        DicomReadResult r = READ_DICOM_DATA(false, true, false, false, true, true, tables, d, hdr, img, text, name);
        EXPECT_TRUE(hdr && img);
        EXPECT_EQ(d.MONOCHROME, 3);
        // The six bytes are the little-endian entries 0x1000, 0x2000 and 0x3000. Their high bytes
        // are 0x10, 0x20 and 0x30, and with the last entry first the table is 0x30, 0x20, 0x10.
        EXPECT_EQ(r.RED_TABLE, tables ? std::vector<uint8_t>({0x30, 0x20, 0x10}) : std::vector<uint8_t>());
        EXPECT_NE(text.find("0028,1201,Red Table=Custom\r"), std::string::npos);
        // In this text the ^ between the parts of a name shows as a dot, unlike in PATIENTNAME,
        // which keeps it.
        EXPECT_NE(text.find("0010,0010,Patient's Name=Doe.Jane\r"), std::string::npos);
        EXPECT_NE(text.find("0028,0010,Rows=8\r"), std::string::npos);
        // The UID has 25 characters and is stored with one pad byte, which shows as the dot at the
        // end.
        EXPECT_NE(text.find("0008,0016,SOP Class UID=1.2.840.10008.5.1.4.1.1.2.\r"), std::string::npos);
        EXPECT_EQ(text.find("0018,0015"), std::string::npos);  // lines only for the elements the file holds
    }
}

// The analysis thread and the GUI thread read headers at the same time.
TEST_F(DicomReaderTest, ConcurrentReadsAgree) {
    ASSERT_TRUE(generate(folder_, {{"base", ""}}));
    const std::string path = folder_.file("base.dcm");
    // Read before any thread starts, so it is a result free of concurrency; afterwards the threads
    // only read it.
    const Fields expected = readFields(path);
    std::vector<std::thread> threads;
    // Four threads may count at the same time, so the counter is atomic. They count and leave the
    // check to the main thread after the join.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        // Captures by reference, which holds because path, expected and mismatches outlive the
        // threads joined below. Each thread reads 50 times, 200 reads in all.
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (readFields(path) != expected) ++mismatches;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(DicomReaderTest, MissingEmptyAndForeignFiles) {
    DICOMdata d;
    d.PATIENTNAME = "kept";
    DicomReadResult r = readDicomHeader(folder_.file("absent.dcm"), d);
    EXPECT_EQ(r.status, ReadStatus::NotRead);
    EXPECT_EQ(d.PATIENTNAME, "kept");  // a missing file leaves the record alone

    // A folder exists but cannot be read as a file, which is IoError; NotRead above stands for a
    // file that is absent.
    r = readDicomHeader(folder_.path(), d);
    EXPECT_EQ(r.status, ReadStatus::IoError);

    struct Case { std::string name; std::vector<uint8_t> bytes; std::string failure; };
    // dicm300 has the marker at its very start but only zeros behind it, so the marker alone must
    // not make a file DICOM.
    std::vector<uint8_t> dicm300(300, 0), text(1000, 'x'), bigEndian(1000, 0), endsEarly(400, 0);
    std::memcpy(dicm300.data(), "DICM", 4);
    bigEndian[1] = 8;  // group 8 written big-endian, no DICM
    // Group 8, element 0x10, a length of 1000 in a 400-byte file.
    const uint8_t element[] = {0x08, 0x00, 0x10, 0x00, 0xE8, 0x03, 0x00, 0x00};
    std::memcpy(endsEarly.data(), element, sizeof element);
    for (const Case& c : {Case{"empty", {}, "The file is empty"}, Case{"dicm300", dicm300, "Not a DICOM file"},
                          Case{"text", text, "Not a DICOM file"}, Case{"bigendian", bigEndian, "Not a DICOM file"},
                          Case{"ends_early", endsEarly,
                               "The value of element (0008,0010) at byte 0 runs past the end of the file"}}) {
        writeBytes(folder_.file(c.name), c.bytes);
        d.PATIENTNAME = "kept";
        r = readDicomHeader(folder_.file(c.name), d);
        EXPECT_EQ(r.status, ReadStatus::NotRead) << c.name;
        // The message names the cause, down to the element and its byte position where the data
        // end early, so the texts are part of what callers can show to a user.
        EXPECT_EQ(r.message, c.failure) << c.name;
    }
}

// A foreign reader's verdict and console lines come back in the one result; a quiet read
// keeps them off standard output.
TEST_F(DicomReaderTest, ForeignReadersReportThroughTheResult) {
    // Builds one attribute block of the text header: type, name, count and values, closed by a
    // blank line, so blocks can simply be joined.
    auto attribute = [](const std::string& name, const std::string& values) {
        return "type = integer-attribute\nname = " + name + "\ncount = 3\n" + values + "\n\n";
    };
    const std::string dims = attribute("DATASET_DIMENSIONS", " 4 3 2");
    // 4 x 3 x 2 voxels of two bytes are 48 bytes, so the image file has the size that the
    // dimensions ask for.
    writeBytes(folder_.file("t.brik"), std::vector<uint8_t>(48, 0));
    struct Case {
        std::string header;
        ReadStatus status;
        std::string message;
        std::vector<std::string> messages;
    };
    // The three outcomes are a usable image, a header that reads while its voxel type is not
    // supported, and a header without dimensions, which is refused. A reason for refusal goes to
    // message, while the console lines of a reader go to messages.
    const std::vector<Case> cases = {
        {dims, ReadStatus::Usable, "", {}},
        {dims + attribute("BRICK_TYPES", " 2"), ReadStatus::HeaderOnly, "", {"Unsupported AFNI BRICK_TYPES: 2"}},
        {attribute("DELTA", " 2 2 3"), ReadStatus::Refused, "The AFNI header could not be read", {}},
    };
    for (const Case& c : cases) {
        const std::string head = folder_.file("t.HEAD");
        // The header is rewritten for each case under the same name, beside the one image file
        // that all the cases share.
        writeBytes(head, std::vector<uint8_t>(c.header.begin(), c.header.end()));
        for (bool show : {false, true}) {
            DICOMdata d;
            // Only the next call lies inside the capture; the READ_DICOM_DATA call further down
            // runs with messages off and is not captured.
            testing::internal::CaptureStdout();
            const DicomReadResult r = readDicomHeader(head, d, {.showMessages = show});
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(r.status, c.status) << c.header;
            EXPECT_EQ(r.message, c.message) << c.header;
            EXPECT_EQ(r.messages, c.messages) << c.header;
            // Showing messages changes only what is printed: r.messages is the same in both
            // passes, and the printed form is the line plus a newline.
            EXPECT_EQ(out, show && !c.messages.empty() ? c.messages[0] + "\n" : "") << c.header;
            bool hdr = false, img = false;
            std::string text, name = head;
            READ_DICOM_DATA(false, true, false, false, true, true, false, d, hdr, img, text, name,
                            {.showMessages = false});
            // Only a refused file clears hdr; an unsupported voxel type still leaves the header
            // fields usable.
            EXPECT_EQ(hdr, c.status != ReadStatus::Refused) << c.header;
            // A refused file gives hdr false but img true, so img says something only when hdr is
            // true, and callers have to look at hdr first.
            EXPECT_EQ(img, c.status != ReadStatus::HeaderOnly) << c.header;
        }
    }
}

// Damaged files never crash, hang or read out of bounds (the sanitizer build watches), and
// whatever they give is consistent: no usable image without a header, and a usable image
// starts inside the file.
TEST_F(DicomReaderTest, DamagedFilesAreRefusedCleanly) {
    ASSERT_TRUE(generate(folder_, {{"base", ""}}));
    ASSERT_EQ(runProgram({"dcmconv", "+ti", folder_.file("base.dcm"), folder_.file("implicit.dcm")}).status, 0);
    // Thousands of variants are written: a memory-backed folder keeps that fast.
    ScratchFolder scratch("dicomreader_damaged", "/dev/shm");
    // The third source joins two things the others do not have, big-endian numbers and sequences
    // of undefined length, so that damage also hits the search for the closing delimiters.
    ASSERT_EQ(runProgram({"dcmconv", "+tb", "-e", folder_.file("base.dcm"), folder_.file("big.dcm")}).status, 0);
    const std::string path = scratch.file("damaged.dcm");
    // A fixed seed makes the same damage on each run, so a failure named by its round can be
    // repeated.
    std::mt19937 rng(20240131);
    // Writes the damaged bytes over the one scratch file, reads it with the pixel check on and
    // tests what must hold whatever the damage did. what names the variant in a failure.
    auto check = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        writeBytes(path, bytes);
        DICOMdata d;
        const DicomReadResult r = readDicomHeader(path, d, {.showMessages = false, .checkPixelData = true});
        // Damage may leave a readable header, so neither outcome is demanded; an unread header
        // must come with a reason.
        if (!r.headerRead()) {
            EXPECT_EQ(r.status, ReadStatus::NotRead) << what;
            EXPECT_FALSE(r.message.empty()) << what;
        }
        if (r.usable()) {
            EXPECT_LE(uint64_t(d.IMAGESTART), bytes.size()) << what;
        }
    };
    for (const std::string& source : {folder_.file("base.dcm"), folder_.file("implicit.dcm"), folder_.file("big.dcm")}) {
        const std::vector<uint8_t> original = readBytes(source);
        // Truncated everywhere in the header, and a little into the pixels.
        const std::size_t headerEnd = original.size() - 160;
        // Each length below 600 is tried and after that every 89th, which keeps the count small
        // although the private 16708-byte element makes the header long. The loop goes at most 7
        // bytes into the pixels.
        for (std::size_t n = 0; n < headerEnd + 8; n += (n < 600 ? 1 : 89)) {
            std::vector<uint8_t> cut(original.begin(), original.begin() + std::min(n, original.size()));
            writeBytes(path, cut);
            DICOMdata d;
            const DicomReadResult r = readDicomHeader(path, d, {.showMessages = false, .checkPixelData = true});
            // A message is present exactly when the header was not read, so a caller can rely on
            // either sign.
            EXPECT_EQ(r.message.empty(), r.headerRead()) << source << " cut at " << n;
            // Even the longest cut lacks at least 153 of the 160 pixel bytes, so Complete would be
            // wrong for each of them.
            EXPECT_NE(r.pixelData, PixelDataExtent::Complete) << source << " cut at " << n;
            if (n < headerEnd) {
                // A cut before the first pixel leaves nothing to show, even when the header could
                // be read up to that point.
                EXPECT_FALSE(r.usable()) << source << " cut at " << n;
            }
            if (!r.headerRead()) {
                EXPECT_EQ(r.status, ReadStatus::NotRead);
            }
        }
        // Lengths of 0xFFFFFFFE and 0xFFFFFFFF written over every 4-byte position of the header.
        for (std::size_t at = 128; at + 4 < headerEnd && at < 900; ++at) {
            for (uint8_t low : {uint8_t(0xFE), uint8_t(0xFF)}) {
                std::vector<uint8_t> bytes = original;
                // The low byte goes first, so the little-endian sources see 0xFFFFFFFE, a huge
                // plain length, or 0xFFFFFFFF, which DICOM uses for an undefined one. In the
                // big-endian source the first pattern reads as 0xFEFFFFFF.
                bytes[at] = low;
                bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0xFF;
                check(bytes, source + " long length at " + std::to_string(at));
            }
        }
        // Random overwrites of a few bytes each.
        for (int round = 0; round < 600; ++round) {
            std::vector<uint8_t> bytes = original;
            const int count = 1 + int(rng() % 6);
            // One to six bytes change, in the preamble and header only, because damaged pixel
            // values would not affect the parsing. Two hits may fall on the same place.
            for (int k = 0; k < count; ++k) bytes[rng() % headerEnd] = uint8_t(rng());
            check(bytes, source + " random round " + std::to_string(round));
        }
    }
}

}  // namespace
}  // namespace qv
