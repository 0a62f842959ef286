/*
 * Writes perfusion maps as DICOM series and volumes as Analyze images, and looks after the run's
 * scratch folder. EXPORTMAPTODICOM turns a float map into 16-bit pixels, takes geometry and
 * identity from the slot, lets GENERATERANDOMUID fill in unusable identifiers, and writes one file
 * per slice to STOREPATH. EXPORTVOLUMETOANALYZE puts its files into the folder that scratchFolder
 * creates on first use and EMPTYTEMPDIR removes. DOUBLEVOL32 enlarges a map to the grid of another
 * slot.
 */
#include "perfusion/MapExport.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <random>
#include <system_error>
#include <vector>

#include "common/AnalyzeHeader.h"
#include "common/DicomWriter.h"

namespace qv {

namespace {

struct LocalTime {
    std::tm tm{};
};

LocalTime now() {
    const std::time_t t = std::time(nullptr);
    LocalTime lt;
    localtime_r(&t, &lt.tm);
    return lt;
}

// Meant for clock fields, where 9:05:07 has to read 090507; values of 10 and more pass unchanged.
std::string twoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// One trailing blank or "." removed, every blank made a ".".
std::string cleanedUid(std::string uid) {
    if (!uid.empty() && (uid.back() == ' ' || uid.back() == '.')) uid.pop_back();
    for (char& c : uid) {
        if (c == ' ') c = '.';
    }
    return uid;
}

}  // namespace

// Gives each map kind a series number of its own, which also goes into its UIDs; an unknown name
// yields 0.
int32_t mapSeriesNumber(const std::string& name) {
    if (name == "TTP") return 751;
    if (name == "BAT") return 752;
    if (name == "CBV") return 754;
    if (name == "CBF") return 755;
    if (name == "MTT") return 756;
    if (name == "TMX") return 758;
    return 0;
}

// Accepts 1 to 64 characters of digit groups joined by single dots, with no leading zero in a
// group longer than one digit. "1.2.0" passes; "1.02", "1..2" and "1.2." do not.
bool isValidUid(std::string_view uid) {
    if (uid.empty() || uid.size() > 64) return false;
    std::size_t start = 0;
    // Equality is allowed so that a text ending in a dot gets one more round, finds an empty part
    // and is refused.
    while (start <= uid.size()) {
        std::size_t end = uid.find('.', start);
        if (end == std::string_view::npos) end = uid.size();
        const std::string_view part = uid.substr(start, end - start);
        if (part.empty()) return false;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
        }
        if (part.size() > 1 && part[0] == '0') return false;
        start = end + 1;
    }
    return true;
}

// Makes a header text usable inside a file name: "A^B-C." becomes "A_B_C". Slashes are replaced so
// that the text cannot add a folder level, and hyphens because the export joins the parts of its
// names with them.
std::string fileNamePart(std::string text) {
    if (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    for (char& c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ' || c == '^' || c == '-' || c == '.' || c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
    }
    return text;
}

// Stores tenths: 12.34 becomes 123, and 4000 would be 40000 and is held at 32767. NaN is handled
// before the comparisons, since it fails both of them and its conversion to an integer is
// undefined.
int16_t mapPixel(float value) {
    const float v = std::nearbyint(10.0f * value);
    if (std::isnan(v)) return 0;
    if (v <= std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    if (v >= std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(v);
}

// Enlarges map A of the small slot into B of the large slot by bilinear interpolation within each
// slice. Both maps are taken to have the large slot's slice count. When a map is too short for its
// sizes, B is left as it was.
void DOUBLEVOL32(const HemoraState& state, int small, int large, std::span<const float> A, std::span<float> B) {
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(small)];
    const VolumeSlot& e = state.VISUALVOL[static_cast<std::size_t>(large)];
    const int32_t Z = e.ZDIM, Xs = s.XDIM, Ys = s.YDIM, Xe = e.XDIM, Ye = e.YDIM;
    if (Xs < 1 || Ys < 1) return;
    // The factors are whole numbers: 256 over 128 gives 2, and 512 over 200 gives 3 after
    // rounding. In the second case the columns run past the edge, which is why row and col are
    // tested below.
    const int32_t AX = static_cast<int32_t>(std::nearbyint(double(Xe) / Xs));
    const int32_t AY = static_cast<int32_t>(std::nearbyint(double(Ye) / Ys));
    if (A.size() < static_cast<std::size_t>(Z) * Ys * Xs || B.size() < static_cast<std::size_t>(Z) * Ye * Xe) return;
    auto a = [&](int32_t z, int32_t y, int32_t x) { return A[(static_cast<std::size_t>(z) * Ys + y) * Xs + x]; };
    for (int32_t z = 0; z < Z; ++z) {
        // Each small voxel is paired with its right and lower neighbours, so the loops end one
        // before the last row and column. For 128 to 256, rows and columns 254 and 255 of B are
        // not written and keep the caller's values.
        for (int32_t yi = 0; yi <= Ys - 2; ++yi) {
            for (int32_t xi = 0; xi <= Xs - 2; ++xi) {
                for (int32_t j = 0; j < AY; ++j) {
                    const int32_t row = yi * AY + j;
                    if (row >= Ye) continue;
                    const float wy = float(j) / float(AY);
                    // Interpolates down the left column here and the right one next, then across
                    // between the two. With AY = 2 and j = 1, values 10 and 20 give 15.
                    const float a0 = (1.0f - wy) * a(z, yi, xi) + wy * a(z, yi + 1, xi);
                    const float a1 = (1.0f - wy) * a(z, yi, xi + 1) + wy * a(z, yi + 1, xi + 1);
                    for (int32_t i = 0; i < AX; ++i) {
                        const int32_t col = xi * AX + i;
                        if (col >= Xe) continue;
                        const float wx = float(i) / float(AX);
                        B[(static_cast<std::size_t>(z) * Ye + row) * Xe + col] = (1.0f - wx) * a0 + wx * a1;
                    }
                }
            }
        }
    }
}

void GENERATERANDOMUID(HemoraState& state, int slot) {
    VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(slot)];
    const LocalTime t = now();
    // Packs the date into one number, so 5 March 2024 becomes 20240305.
    const std::string date = std::to_string((t.tm.tm_year + 1900) * 10000 + (t.tm.tm_mon + 1) * 100 + t.tm.tm_mday);
    // As a number the time has no leading zero, which a UID component may not have: 9:05:07 gives
    // 90507 and midnight gives 0.
    const std::string time = std::to_string(t.tm.tm_hour * 10000 + t.tm.tm_min * 100 + t.tm.tm_sec);
    std::random_device device;
    std::uniform_int_distribution<int32_t> pick(0, 65534);
    auto fresh = [&] {
        return std::string(FALLBACKUIDROOT) + date + "." + time + "." + std::to_string(pick(device)) + "." +
               std::to_string(pick(device));
    };
    // Only missing or unusable identifiers are replaced: the maps stay in the series' study.
    if (!isValidUid(cleanedUid(s.STUDYTAG))) s.STUDYTAG = fresh();
    // The test looks at the cleaned text but the slot keeps its own, so an identifier with a
    // trailing blank is not replaced here and is cleaned when exported.
    if (!isValidUid(cleanedUid(s.FRAMEOFREFUID))) s.FRAMEOFREFUID = fresh();
}

void EXPORTMAPTODICOM(HemoraState& state, std::span<const float> B, int slot, const std::string& name) {
    state.write("Exporting " + name + " map...");
    VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(slot)];
    const int32_t X = s.XDIM, Y = s.YDIM, Z = s.ZDIM;
    const std::size_t sliceSize = static_cast<std::size_t>(X) * Y;
    // Checked before any file is written, so an empty or short map leaves nothing behind.
    if (X < 1 || Y < 1 || Z < 1 || B.size() < sliceSize * Z) throw HemoraError("The " + name + " map has no voxels.");

    const LocalTime t = now();
    const std::string date = std::to_string((t.tm.tm_year + 1900) * 10000 + (t.tm.tm_mon + 1) * 100 + t.tm.tm_mday);
    const std::string time = std::to_string(t.tm.tm_hour * 10000 + t.tm.tm_min * 100 + t.tm.tm_sec);
    // Computed images of a CT series: CT Image Storage, whose values here are no Hounsfield
    // units. The study keeps its own date and time; the maps' series is dated by the export.
    DICOMdata d;
    d.MEDIAUID = "1.2.840.10008.5.1.4.1.1.2";
    d.IMAGETYPE = "DERIVED\\SECONDARY\\AXIAL";
    d.rescaleType = "US";
    writePatientAndStudy(s, d);
    d.contentDate = date;
    const std::string clock = twoDigits(t.tm.tm_hour) + twoDigits(t.tm.tm_min) + twoDigits(t.tm.tm_sec);
    d.ACQTIME = clock;
    d.IMGTIME = clock;
    // Has to run before STUDYTAG and FRAMEOFREF are copied into the header below, or a replaced
    // identifier would not reach the files.
    GENERATERANDOMUID(state, slot);

    d.SAMPLESPERPIXEL = 1;
    d.STOREDBITS_PER_PIXEL = 16;
    d.ALLOCBITS_PER_PIXEL = 16;
    d.MODALITY = "CT";
    d.LITTLE_ENDIAN_ = 1;
    d.FRAMES = 1;
    d.XYZDIM[1] = X;
    d.XYZDIM[2] = Y;
    d.XYZDIM[3] = Z;
    d.XYZDIM[4] = 1;
    d.XYZMM[1] = s.XMM;
    d.XYZMM[2] = s.YMM;
    d.XYZMM[3] = s.ZMM;
    d.SPACING = s.SPACING;
    for (std::size_t k = 1; k <= 6; ++k) d.XYZXYZ[k] = s.XYZXYZ[k];
    d.SERIENAME = name;
    const int32_t seriesNumber = mapSeriesNumber(name);
    d.SERIESNUM = seriesNumber;
    d.TE = std::nearbyint(s.ECHOTIME);
    d.TR = std::nearbyint(s.REPETITIONTIME);
    d.TI = std::nearbyint(s.INVERSIONTIME);
    // Scale 1 and intercept 0 leave the pixels as stored, so a map value of 4.5 is recorded as 45.
    d.INTENSCALE = 1.0f;
    d.INTENINTERCEPT = 0.0f;

    // Map UIDs: root, series number of the source, date and time of the export, then the map's
    // series number and the slice number, each a component of its own so that no component
    // starts with 0 and the whole stays within 64 characters: appended to the time's digits they
    // would make a component starting with 0 for an export at 00:00:00.
    const std::string U = std::string(MAPUIDROOT) + std::to_string(std::abs(int64_t{s.SERNUM})) + ".5.1.4.0." + date +
                          "." + time;
    d.STUDYTAG = cleanedUid(s.STUDYTAG);
    d.FRAMEOFREF = cleanedUid(s.FRAMEOFREFUID);
    // For the TTP map the series UID ends in ".1751", while SOPUID stops at ".751." with its last
    // dot open for the slice number.
    d.SERIETAG = U + ".1" + std::to_string(seriesNumber);
    d.SOPUID = U + "." + std::to_string(seriesNumber) + ".";

    std::vector<int16_t> pixels(sliceSize * Z);
    // The start values lie beyond the 16-bit range and in the wrong order, so lo stays above hi
    // exactly when no pixel differs from 0. Zeros are left out so that the background does not
    // widen the display window.
    int32_t lo = 1000000000, hi = -1000000000;
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        pixels[k] = mapPixel(B[k]);
        if (pixels[k] != 0) {
            lo = std::min<int32_t>(lo, pixels[k]);
            hi = std::max<int32_t>(hi, pixels[k]);
        }
    }
    if (lo > hi) {  // no non-zero pixel
        lo = 0;
        hi = 0;
    }
    d.MININTENSITY = lo;
    d.MAXINTENSITY = hi;
    // Non-zero pixels of one value span a width of 0, which DICOM does not allow: the file says
    // 1, with the centre the value itself, as for any other width.
    const int32_t width = hi - lo;
    d.WINDOWWIDTH = std::max<int32_t>(1, width);
    // Uses the true width, not the one raised to 1: pixels from 10 to 500 give centre 255, and a
    // lone value of 7 gives centre 7.
    d.WINDOWCENTER = static_cast<int32_t>(std::nearbyint(width * 0.5 + lo));

    const std::string base = state.STOREPATH + fileNamePart(state.GDICOMDATA.PATIENTNAME) + "-" +
                             fileNamePart(s.STDATE) + "-" + name;
    const std::array<float, 3> normal = sliceNormal(s.XYZXYZ);
    d.IMAGESZ = static_cast<int32_t>(sliceSize * 2);
    std::vector<uint8_t> bytes(sliceSize * 2);
    for (int32_t z = 0; z < Z; ++z) {
        const int32_t n = z + 1;
        d.IMAGENUM = n;
        // Slices run evenly from the first to the last loaded position; a single slice sits at
        // the first.
        const float f = Z > 1 ? float(z) / float(Z - 1) : 0.0f;
        // With five slices f runs through 0, 0.25, 0.5, 0.75 and 1, so the last slice lands on the
        // end position.
        const float pos[3] = {s.XORI + (s.XEND - s.XORI) * f, s.YORI + (s.YEND - s.YORI) * f, s.ZORI + (s.ZEND - s.ZORI) * f};
        d.XYZLOC[1] = pos[0];
        d.XYZLOC[2] = pos[1];
        d.XYZLOC[3] = pos[2];
        // The position projected on the slice normal, which gives the distance along the stack for
        // tilted slices too.
        d.LOCATION = pos[0] * normal[0] + pos[1] * normal[1] + pos[2] * normal[2];
        for (std::size_t k = 0; k < sliceSize; ++k) {
            // Going through the unsigned type keeps the bit pattern of negative pixels: -2 is
            // 0xFFFE and is stored low byte first as FE, FF.
            const uint16_t v = static_cast<uint16_t>(pixels[static_cast<std::size_t>(z) * sliceSize + k]);
            bytes[2 * k] = static_cast<uint8_t>(v & 0xFF);
            bytes[2 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
        const std::string file = base + "-" + std::to_string(n) + ".dcm";
        int32_t headerLength = 0;
        // The writer puts the file together under a temporary name and renames it when complete.
        if (!WRITE_DICOM(file, d, headerLength, true, bytes)) {
            // Ends the export at the first slice that fails; files of earlier slices stay in
            // STOREPATH.
            throw HemoraError("Unable to write the " + name + " map file " + file);
        }
        state.write(".");
    }
    state.writeLine("Done");
}

// Creates the folder on the first call and returns the same one afterwards, until EMPTYTEMPDIR
// forgets it.
std::filesystem::path scratchFolder(HemoraState& state) {
    if (state.scratchFolder.empty()) {
        const std::filesystem::path temp = std::filesystem::path(state.APPFOLDERPATH) / "Temp";
        std::error_code ec;
        // The error code is not examined, because mkdtemp fails in turn when Temp is missing and
        // that failure is reported.
        std::filesystem::create_directories(temp, ec);
        std::string pattern = (temp / "hemora-XXXXXX").string();
        // mkdtemp replaces the six X in place with a unique ending, so pattern holds the real
        // folder name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw HemoraError("Unable to create a scratch folder in " + temp.string());
        }
        state.scratchFolder = pattern;
    }
    return state.scratchFolder;
}

// Does nothing when no step asked for a scratch folder. Errors while deleting are ignored, so
// cleaning up does not end the run.
void EMPTYTEMPDIR(HemoraState& state) {
    if (state.scratchFolder.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(state.scratchFolder, ec);
    // Temp/ itself goes only when nothing of anyone else is left in it.
    std::filesystem::remove(state.scratchFolder.parent_path(), ec);
    // With the path cleared, a later step gets a new folder instead of the name of a deleted one.
    state.scratchFolder.clear();
}

// Writes the slot's voxels as vol.img in the scratch folder, with a matching header. A second call
// replaces the first image, whichever slot it came from.
void EXPORTVOLUMETOANALYZE(HemoraState& state, int slot) {
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(slot)];
    const std::filesystem::path image = scratchFolder(state) / "vol.img";
    {
        // The inner block closes the image before the header is saved, so the voxels are flushed
        // by then.
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        std::vector<uint8_t> bytes(s.DATA.size() * 2);
        for (std::size_t k = 0; k < s.DATA.size(); ++k) {
            const uint16_t v = static_cast<uint16_t>(s.DATA[k]);
            bytes[2 * k] = static_cast<uint8_t>(v & 0xFF);
            bytes[2 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw HemoraError("Unable to write " + image.string());
    }
    DICOMdata h;
    h.XYZDIM[1] = s.XDIM;
    h.XYZDIM[2] = s.YDIM;
    h.XYZDIM[3] = s.ZDIM;
    h.XYZDIM[4] = s.TDIM;
    h.XYZMM[1] = s.XMM;
    h.XYZMM[2] = s.YMM;
    h.XYZMM[3] = s.ZMM;
    h.ALLOCBITS_PER_PIXEL = 16;
    h.STOREDBITS_PER_PIXEL = 16;
    h.SAMPLESPERPIXEL = 1;
    h.LITTLE_ENDIAN_ = 1;
    h.IMAGESTART = 0;
    // The field is a 32-bit integer, so larger sizes are capped: 512 x 512 x 32 voxels in 128
    // frames make 2147483648 bytes, recorded as 2147483647. The image file itself still gets all
    // the bytes.
    h.IMAGESZ = static_cast<int32_t>(std::min<std::size_t>(s.DATA.size() * 2, std::numeric_limits<int32_t>::max()));
    if (!SAVEANALYZEHDR(image.string(), h)) throw HemoraError("Unable to write the header of " + image.string());
}

}  // namespace qv
