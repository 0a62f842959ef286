/*
 * Turns an ordered list of DICOM files into one 16-bit volume slot, stored with x fastest, then y,
 * slice and frame. LOADVOLUME takes size and geometry from the first header, reads one slice per
 * file while the shared record state.GDICOMDATA is overwritten by each header, and derives frames
 * and slices from the positions. Only then does it split mosaics, reorder frames, add the CT
 * intercept and set the origin. The order matters: reordering needs the final slice and frame
 * counts, and the reformatting at the end needs the loaded flag and the mirror requests.
 */
#include "perfusion/SeriesLoader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "common/FileAccess.h"
#include "common/IndexSort.h"
#include "common/LargeBlocks.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"
#include "perfusion/Reformat.h"
#include "perfusion/SeriesOrdering.h"
#include "tools/DicomFilePreparation.h"

namespace qv {

namespace {

std::string withoutBlanks(std::string s) {
    std::erase(s, ' ');
    return s;
}

// Converts one slice of pixel bytes into voxels (voxelLow16 of each value). A value that no
// integer holds ends the slice: the rest of it stays as it was.
void convertSlice(const std::vector<uint8_t>& bytes, bool littleEndian, bool rgb, double scale, int16_t* out,
                  std::size_t pixels) {
    const uint8_t* in = bytes.data();
    // Colour pixels are three interleaved bytes. They become ten times the root of a weighted sum
    // of squares; the weights add up to 1, so 255, 255, 255 gives about 2550.
    if (littleEndian && rgb) {
        for (std::size_t k = 0; k < pixels; ++k) {
            const long double r = in[3 * k], g = in[3 * k + 1], b = in[3 * k + 2];
            const std::optional<int16_t> v =
                voxelLow16(static_cast<double>(10.0L * std::sqrt(0.241L * r * r + 0.691L * g * g + 0.068L * b * b)));
            if (!v) return;
            out[k] = *v;
        }
    } else if (littleEndian && scale == 1.0) {
        // The stored values are the voxels.
        if constexpr (std::endian::native == std::endian::little) {
            // File and memory share the byte order here, so the slice is copied whole. The buffer
            // must hold two bytes per voxel, which the caller's buffer of B bytes does.
            std::memcpy(out, in, pixels * sizeof(int16_t));
        } else {
            for (std::size_t k = 0; k < pixels; ++k) out[k] = static_cast<int16_t>(in[2 * k] | (in[2 * k + 1] << 8));
        }
    } else {
        for (std::size_t k = 0; k < pixels; ++k) {
            const double stored = littleEndian ? static_cast<int16_t>(in[2 * k] | (in[2 * k + 1] << 8))
                                               : static_cast<uint16_t>((in[2 * k] << 8) | in[2 * k + 1]);
            const std::optional<int16_t> v = voxelLow16(stored * scale);
            if (!v) return;
            out[k] = *v;
        }
    }
}

// Reads `length` bytes at `offset`; false when the file is shorter.
bool readBytes(const std::string& file, int64_t offset, std::vector<uint8_t>& bytes) {
    // The buffer's size sets how much is read. On a short read the front of the buffer has already
    // been overwritten, so its content must not be used after false.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<std::size_t>(in.gcount()) == bytes.size();
}

// Moves the per-file entries of a list from slice-major index z·T + t to frame-major t·Z + z.
template <typename V>
void toFrameMajor(V& list, int32_t Z, int32_t T, std::size_t block) {
    // Source and target places overlap, so entries are read from a copy. With Z = 3 and T = 2,
    // slice 1 of frame 1 moves from entry 1·2 + 1 = 3 to entry 1·3 + 1 = 4. The block is the
    // number of elements per entry: a whole slice for voxels, 1 for the per-file lists.
    V copy = list;
    for (int32_t z = 0; z < Z; ++z) {
        for (int32_t t = 0; t < T; ++t) {
            const std::size_t from = (static_cast<std::size_t>(z) * T + t) * block;
            const std::size_t to = (static_cast<std::size_t>(t) * Z + z) * block;
            std::copy_n(copy.begin() + static_cast<std::ptrdiff_t>(from), block, list.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
}

// Un-tiles a mosaic series: each file is one frame laid out as a grid of W x H tiles.
void untileMosaic(HemoraState& state, VolumeSlot& s, int32_t files) {
    const DICOMdata& h = state.GDICOMDATA;
    const int32_t WM = s.XDIM, HM = s.YDIM;
    int32_t W = 0, H = 0;
    // Entries 1 and 2 give the tile width, 3 and 4 the height, and the later non-zero one of each
    // pair wins: 0, 64, 64, 0 gives tiles of 64 x 64.
    if (h.ACQMATRIX[1] != 0) W = h.ACQMATRIX[1];
    if (h.ACQMATRIX[2] != 0) W = h.ACQMATRIX[2];
    if (h.ACQMATRIX[3] != 0) H = h.ACQMATRIX[3];
    if (h.ACQMATRIX[4] != 0) H = h.ACQMATRIX[4];
    if (W <= 0 || H <= 0 || W > WM || H > HM) {
        throw HemoraError("The mosaic images have no usable tile size.");
    }
    // Whole tiles only, row of tiles by row of tiles.
    std::vector<std::pair<int32_t, int32_t>> tiles;
    // A grid of 384 x 384 with 64 x 64 tiles gives 36 entries; a strip at the right or bottom that
    // is narrower than a tile is passed over.
    for (int32_t r = 0; r + H <= HM; r += H) {
        for (int32_t c = 0; c + W <= WM; c += W) tiles.emplace_back(r, c);
    }
    auto voxel = [&](int32_t slice, int32_t y, int32_t x) {
        return s.DATA[(static_cast<std::size_t>(slice) * HM + y) * WM + x];
    };
    // The slice count is the number of tiles in the first file with a non-zero voxel, and it holds
    // for all files. The copy below takes the first NS tiles in grid order, so it relies on the
    // empty tiles coming last.
    int32_t NS = 0;
    for (auto [r, c] : tiles) {
        bool any = false;
        for (int32_t y = 0; y < H && !any; ++y) {
            for (int32_t x = 0; x < W && !any; ++x) any = voxel(0, r + y, c + x) != 0;
        }
        NS += any ? 1 : 0;
    }
    if (NS == 0) throw HemoraError("The mosaic images hold no slice.");
    std::vector<int16_t> data(static_cast<std::size_t>(files) * NS * H * W, 0);
    for (int32_t t = 0; t < files; ++t) {
        for (int32_t k = 0; k < NS; ++k) {
            const auto [r, c] = tiles[static_cast<std::size_t>(k)];
            for (int32_t y = 0; y < H; ++y) {
                for (int32_t x = 0; x < W; ++x) {
                    data[((static_cast<std::size_t>(t) * NS + k) * H + y) * W + x] = voxel(t, r + y, c + x);
                }
            }
        }
    }
    const DirectionCosines& iop = s.XYZXYZ;
    const float x0 = static_cast<float>(h.XYZLOC[1]), y0 = static_cast<float>(h.XYZLOC[2]);
    // The corner moves by half the difference between grid and tile size: a grid 384 wide with
    // tiles of 64 and 2 mm voxels shifts x by 320 · 2 · 0.5 = 320 mm when the two direction terms
    // add up to 1.
    s.XORI = x0 + static_cast<float>((WM - W) * (iop[1] + iop[4]) * s.XMM * 0.5f);
    s.YORI = y0 + static_cast<float>((HM - H) * (iop[2] + iop[5]) * s.YMM * 0.5f);
    s.ZORI = static_cast<float>(h.XYZLOC[3]);
    std::vector<Point3D> positions(static_cast<std::size_t>(files) * NS);
    std::vector<float> bvalues(positions.size());
    std::vector<std::array<float, 3>> gradients(positions.size());
    for (int32_t t = 0; t < files; ++t) {
        for (int32_t k = 0; k < NS; ++k) {
            const std::size_t i = static_cast<std::size_t>(t) * NS + k;
            // A mosaic file has one position for all its tiles, so the slice positions are
            // computed: slice k lies k steps of thickness plus gap from the origin, alike in each
            // frame. The file's b-value and gradient are repeated for each of its slices.
            positions[i] = pointCoord(iop, {s.XORI, s.YORI, s.ZORI}, {0, 0, float(k)}, s.ORIGMM[1], s.ORIGMM[2],
                                      s.ORIGMM[3] + s.ORIGSPACING);
            bvalues[i] = s.DIFFBVALUES[static_cast<std::size_t>(t)];
            gradients[i] = s.DIFFGRADIENTS[static_cast<std::size_t>(t)];
        }
    }
    // The voxel reader above looks into s.DATA with the grid's dimensions, so the data may be
    // replaced only after the last tile is copied. From here on the slot has one list entry per
    // slice and frame, like an ordinary series.
    s.DATA = std::move(data);
    s.ORIGLOC = std::move(positions);
    s.DIFFBVALUES = std::move(bvalues);
    s.DIFFGRADIENTS = std::move(gradients);
    s.ZDIM = NS;
    s.YDIM = H;
    s.XDIM = W;
    s.TDIM = files;
    s.ORIGDIM = {W, H, NS};
}

}  // namespace

// Builds a fresh slot, carries a few fields over and moves it onto the old one. A field added to
// VolumeSlot therefore falls back to its default here unless it is listed.
void CLEARVISUALVOL(HemoraState& state, int slot) {
    VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(slot)];
    VolumeSlot cleared;
    // Kept until loading overwrites them.
    cleared.CTINTERCEPT = s.CTINTERCEPT;
    cleared.CTSCALE = s.CTSCALE;
    cleared.MODALITY = s.MODALITY;
    cleared.MANUFACTURER = s.MANUFACTURER;
    cleared.DIFFBVALUES = std::move(s.DIFFBVALUES);
    cleared.DIFFGRADIENTS = std::move(s.DIFFGRADIENTS);
    cleared.SERNUM = s.SERNUM;
    cleared.REPETITIONTIME = s.REPETITIONTIME;
    cleared.ECHOTIME = s.ECHOTIME;
    cleared.INVERSIONTIME = s.INVERSIONTIME;
    s = std::move(cleared);
}

// LOADEDSTATE is set to true only when the voxels are complete, after the last check that throws,
// so an exception midway leaves a slot that was cleared but never reached that point.
void LOADVOLUME(HemoraState& state, int slot, const std::vector<std::string>& files, bool reformat) {
    state.write("Loading Volume...");
    CLEARVISUALVOL(state, slot);
    VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(slot)];
    DICOMdata& h = state.GDICOMDATA;
    const int32_t N = static_cast<int32_t>(files.size());
    if (N == 0) throw HemoraError("The series list names no image file.");

    readHeaderInto(state, files[0]);
    // A Siemens header with a width or height of 0 or 1 gets one attempt at correction from the
    // file itself. A failure is only reported; the size check below decides whether loading goes
    // on.
    if ((h.XYZDIM[1] <= 1 || h.XYZDIM[2] <= 1) && upperAscii(h.MANUFACTURER) == "SIEMENS") {
        std::string message;
        if (correctsiemensHDR(h, files[0], &message) != SiemensHeaderStatus::Corrected && !message.empty()) {
            state.writeLine(message);
        }
    }
    // The folder keeps its closing slash, so that a name can be appended directly; a bare file
    // name stands for the working folder.
    const auto slash = files[0].find_last_of('/');
    s.FILEPATH = slash == std::string::npos ? std::string("./") : files[0].substr(0, slash + 1);
    s.XDIM = h.XYZDIM[1];
    s.YDIM = h.XYZDIM[2];
    // The product is formed in 64 bits, as two large 32-bit sizes could overflow before the
    // comparison. The largest slice accepted has 2 to the power 28 pixels, for example 16384 x
    // 16384.
    if (s.XDIM < 1 || s.YDIM < 1 || int64_t{s.XDIM} * s.YDIM > (int64_t{1} << 28)) {
        throw HemoraError("The image size " + std::to_string(s.XDIM) + " x " + std::to_string(s.YDIM) + " of " +
                          files[0] + " is not usable.");
    }
    // These counts are provisional: after all files are read, the slice positions replace both,
    // and ORIGDIM[3] follows.
    s.ZDIM = h.XYZDIM[3] < 2 ? N : h.XYZDIM[3];
    s.TDIM = h.XYZDIM[4];
    s.ORIGDIM = {h.XYZDIM[1], h.XYZDIM[2], s.ZDIM};
    if (s.TDIM > 1 && s.ZDIM == 1) {
        s.ZDIM = s.TDIM;
        s.TDIM = 1;
    }
    s.SERNUM = h.SERIESNUM;
    s.REPETITIONTIME = h.TR;
    s.ECHOTIME = h.TE;
    s.INVERSIONTIME = h.TI;
    s.XMM = static_cast<float>(h.XYZMM[1]);
    s.YMM = static_cast<float>(h.XYZMM[2]);
    s.ZMM = static_cast<float>(h.XYZMM[3]);
    s.ORIGMM = {s.XMM, s.YMM, s.ZMM};
    s.XLOC = static_cast<float>(h.XYZLOC[1]);
    s.YLOC = static_cast<float>(h.XYZLOC[2]);
    s.ZLOC = static_cast<float>(h.XYZLOC[3]);
    for (std::size_t k = 1; k <= 6; ++k) s.XYZXYZ[k] = static_cast<float>(h.XYZXYZ[k]);
    // ORIGIOP, ORIGMM and ORIGSPACING keep the acquired geometry, because the reformatting
    // rewrites XYZXYZ, the voxel sizes and SPACING in place and still computes positions from the
    // acquired sizes.
    s.ORIGIOP = s.XYZXYZ;
    s.SPACING = h.SPACING;
    s.ORIGSPACING = h.SPACING;
    s.LOCATION = static_cast<float>(h.LOCATION);
    s.identity() = seriesIdentityOf(h);
    s.MODALITY = h.MODALITY;
    s.MANUFACTURER = upperAscii(h.MANUFACTURER);
    s.CTINTERCEPT = h.INTENINTERCEPT;
    s.CTSCALE = h.INTENSCALE;
    const std::string imageType = withoutBlanks(upperAscii(h.IMAGETYPE));
    // Case and blanks are removed beforehand, so a type that ends in "Mosaic " with a trailing
    // blank is recognised too.
    const bool mosaic = imageType.size() >= 6 && imageType.ends_with("MOSAIC");
    s.SLICEORIENT = classifySliceOrientation(s.XYZXYZ);
    s.ORIGORIENT = s.SLICEORIENT;
    const bool rgb = h.SAMPLESPERPIXEL == 3;

    // One slice per file is read, whatever the first header claims.
    const std::size_t sliceVoxels = static_cast<std::size_t>(s.XDIM) * static_cast<std::size_t>(s.YDIM);
    s.DATA = reserveLargeVoxels(sliceVoxels * static_cast<std::size_t>(N));
    // Zeros go in first, so voxels that convertSlice leaves untouched after an unconvertible value
    // read as 0.
    s.DATA.resize(sliceVoxels * static_cast<std::size_t>(N), 0);
    s.ORIGLOC.assign(static_cast<std::size_t>(N), Point3D{});
    s.DIFFBVALUES.assign(static_cast<std::size_t>(N), 0.0f);
    s.DIFFGRADIENTS.assign(static_cast<std::size_t>(N), std::array<float, 3>{});
    float largestB = -1000000000.0f;
    // Colour takes three bytes per pixel, anything else two: a 256 x 256 grey slice needs 131072
    // bytes. The same number serves as read length and as test for compressed files.
    const std::size_t B = sliceVoxels * (rgb ? 3 : 2);
    std::vector<uint8_t> bytes(B);

    for (int32_t i = 0; i < N; ++i) {
        const std::string& file = files[static_cast<std::size_t>(i)];
        // From here the shared record describes this file. Scale, byte order, pixel offset,
        // position and diffusion values are taken per file, while image size, orientation and the
        // colour flag stay those of the first.
        readHeaderInto(state, file);
        if (upperAscii(h.MANUFACTURER) == "SIEMENS" && h.MODALITY == "MR") ReadSiemensDiff(h, file);
        // The display window comes from the middle file, index 10 of 20; values of 0 are replaced
        // by defaults further down.
        if (i == N / 2) {
            s.CENTERWIDTH = h.WINDOWCENTER;
            s.WINDOWWIDTH = h.WINDOWWIDTH;
        }
        s.ORIGLOC[static_cast<std::size_t>(i)] = {static_cast<float>(h.XYZLOC[1]), static_cast<float>(h.XYZLOC[2]),
                                                  static_cast<float>(h.XYZLOC[3])};
        if (!FILEEXISTSEX(file)) throw HemoraError("Unable to open file \"" + file + "\"");
        int64_t size = FSIZE(file);
        // A file smaller than one raw slice is taken for compressed and is expanded under its own
        // name. The error text is not needed: if the file stays too small, the check below throws.
        if (size < static_cast<int64_t>(B)) {
            std::string error;
            UncompressDcm(file, state.APPFOLDERPATH, &error);
            // The decompressed file has its pixels elsewhere: its header is read again.
            readHeaderInto(state, file);
            size = FSIZE(file);
        }
        int64_t start = h.IMAGESTART;
        // Without a pixel offset the pixels are taken to fill the end of the file: with 132000
        // bytes and a slice of 131072, they start at byte 928.
        if (start == 0) start = size - static_cast<int64_t>(B);
        if (start < 0 || size < start + static_cast<int64_t>(B) || !readBytes(file, start, bytes)) {
            state.writeLine("This file does not have enough data for the image size.");
            throw HemoraError("The series cannot be loaded: " + file + " holds fewer pixel bytes than its image size.");
        }
        // A scale of 0 would blank the slice, so it counts as 1, which also lets convertSlice copy
        // little-endian values directly.
        const double scale = h.INTENSCALE == 0.0f ? 1.0 : h.INTENSCALE;
        convertSlice(bytes, h.LITTLE_ENDIAN_ == 1, rgb, scale, s.DATA.data() + sliceVoxels * static_cast<std::size_t>(i),
                     sliceVoxels);
        s.DIFFGRADIENTS[static_cast<std::size_t>(i)] = {h.DIFFDIRX, h.DIFFDIRY, h.DIFFDIRZ};
        s.DIFFBVALUES[static_cast<std::size_t>(i)] = h.DIFFUSIONBVALUE;
        largestB = std::max(largestB, h.DIFFUSIONBVALUE);
    }

    // Frames: the files that share the first file's position along the slice normal (patient
    // z for transversal slices; for coronal and sagittal ones z is the same in every file).
    auto along = [&](const Point3D& p) { return positionAlongNormal(s.XYZXYZ, p); };
    s.TDIM = 0;
    // Positions must match exactly to count. With 40 files, two of them at the first position,
    // there are 2 frames of 20 slices; with 41 files the quotient 20.5 rounds to 20, and 2 · 20
    // differs from 41, so loading stops below.
    for (const Point3D& p : s.ORIGLOC) s.TDIM += along(p) == along(s.ORIGLOC[0]) ? 1 : 0;
    s.ZDIM = static_cast<int32_t>(std::nearbyint(double(N) / s.TDIM));
    // When all files share one position, they are taken as a stack instead of a time course: 30
    // files become 30 slices of one frame. Mosaic files are exempt, since each of them really is a
    // frame.
    if (s.TDIM > 1 && s.ZDIM == 1 && !mosaic) {
        state.writeLine("Dicom Header Fault! Loading as single volume.");
        s.ZDIM = s.TDIM;
        s.TDIM = 1;
    }
    // This check must come before the untiling, while one file still counts as one slice;
    // afterwards the product is files times tiles.
    if (int64_t{s.TDIM} * s.ZDIM != N) {
        throw HemoraError("The series is not complete: its " + std::to_string(N) + " files do not make " +
                          std::to_string(s.TDIM) + " frames of equal slice count.");
    }
    if (mosaic) untileMosaic(state, s, N);
    s.ORIGDIM[3] = s.ZDIM;

    const int32_t volumes = s.TDIM * s.ZDIM;
    // Two neighbours at one position show that time runs fastest. All four lists move together, so
    // that entry t·Z + z means the same slice in each; with one slice per frame the move changes
    // nothing.
    if (s.TDIM > 1 && s.ORIGLOC.size() > 1 && along(s.ORIGLOC[0]) == along(s.ORIGLOC[1])) {
        // The files ran slice by slice: all frames of a slice first.
        toFrameMajor(s.DATA, s.ZDIM, s.TDIM, static_cast<std::size_t>(s.XDIM) * s.YDIM);
        toFrameMajor(s.ORIGLOC, s.ZDIM, s.TDIM, 1);
        toFrameMajor(s.DIFFBVALUES, s.ZDIM, s.TDIM, 1);
        toFrameMajor(s.DIFFGRADIENTS, s.ZDIM, s.TDIM, 1);
    }

    if (largestB > 0 && s.TDIM > 1) {
        std::vector<float> b(static_cast<std::size_t>(s.TDIM));
        // The first slice of a frame speaks for the whole frame.
        for (int32_t t = 0; t < s.TDIM; ++t) b[static_cast<std::size_t>(t)] = s.DIFFBVALUES[static_cast<std::size_t>(t) * s.ZDIM];
        int32_t ascending = 0;
        for (int32_t t = 0; t + 1 < s.TDIM; ++t) ascending += b[static_cast<std::size_t>(t)] < b[static_cast<std::size_t>(t) + 1] ? 1 : 0;
        // Only strictly rising neighbours count, so 0, 0, 1000 reaches 1 of 2 and is sorted as
        // well.
        if (ascending < s.TDIM - 1) {
            const std::vector<int32_t> p = IncSortIndex(b);
            const std::size_t frame = static_cast<std::size_t>(s.ZDIM) * s.XDIM * s.YDIM;
            std::vector<int16_t> data(s.DATA.size());
            std::vector<float> bv(s.DIFFBVALUES.size());
            std::vector<std::array<float, 3>> gv(s.DIFFGRADIENTS.size());
            for (int32_t t = 0; t < s.TDIM; ++t) {
                // Entry t of p names the old frame that belongs in place t: b-values 1000, 0, 500
                // give 1, 2, 0. The frames are gathered into new buffers, since copying in place
                // would overwrite frames still to be read.
                const std::size_t from = static_cast<std::size_t>(p[static_cast<std::size_t>(t)]);
                std::copy_n(s.DATA.begin() + static_cast<std::ptrdiff_t>(from * frame), frame,
                            data.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(t) * frame));
                for (int32_t z = 0; z < s.ZDIM; ++z) {
                    bv[static_cast<std::size_t>(t) * s.ZDIM + z] = s.DIFFBVALUES[from * s.ZDIM + z];
                    gv[static_cast<std::size_t>(t) * s.ZDIM + z] = s.DIFFGRADIENTS[from * s.ZDIM + z];
                }
            }
            s.DATA = std::move(data);
            s.DIFFBVALUES = std::move(bv);
            s.DIFFGRADIENTS = std::move(gv);
        }
    }

    // The voxels were multiplied by their scale while being read, so the intercept is all that is
    // left to add; the first file's intercept serves the whole volume.
    if (h.MODALITY == "CT") {
        const float intercept = s.CTINTERCEPT;
        if (intercept == std::trunc(intercept) && std::fabs(intercept) <= 65536.0f) {
            // A whole intercept gives the same in 16-bit integers, whose sums keep their low 16
            // bits; eight voxels at a time.
            typedef uint16_t Voxels8 __attribute__((vector_size(16)));
            // An intercept of -1024 becomes 64512, and adding that modulo 65536 subtracts 1024: a
            // voxel of 1100 gives 65612 - 65536 = 76.
            const auto add = static_cast<uint16_t>(static_cast<int32_t>(intercept) & 0xFFFF);
            int16_t* v = s.DATA.data();
            // Of 20 voxels, 16 go by eights and the remaining 4 one at a time.
            const std::size_t n = s.DATA.size(), whole = n - n % 8;
            for (std::size_t k = 0; k < whole; k += 8) {
                Voxels8 eight;
                // Copying in and out with memcpy means that the voxels need no 16-byte alignment
                // and no aliasing rule is broken.
                std::memcpy(&eight, v + k, sizeof eight);
                eight += add;
                std::memcpy(v + k, &eight, sizeof eight);
            }
            for (std::size_t k = whole; k < n; ++k) v[k] = static_cast<int16_t>(static_cast<uint16_t>(v[k] + add));
        } else {
            // A fractional intercept is added in double precision; a voxel whose sum cannot be
            // converted keeps its old value.
            for (int16_t& v : s.DATA) v = voxelLow16(double(v) + intercept).value_or(v);
        }
    }
    // This must precede the reformatting, which only relabels the orientation of a slot that is
    // not loaded.
    s.LOADEDSTATE = true;

    // Origin and end along the acquisition axis: the last entries of smallest and largest
    // coordinate.
    if (s.ORIGORIENT != SliceOrientation::None) {
        auto axis = [&](const Point3D& p) { return positionAcrossSlices(s.ORIGORIENT, p); };
        std::size_t lo = 0, hi = 0;
        for (std::size_t k = 0; k < s.ORIGLOC.size() && k < static_cast<std::size_t>(volumes); ++k) {
            // No direction is assumed: positions 30, 20, 10 give lo = 2 and hi = 0, so the origin
            // is at the smallest coordinate even when the slices run downwards.
            if (axis(s.ORIGLOC[k]) <= axis(s.ORIGLOC[lo])) lo = k;
            if (axis(s.ORIGLOC[k]) >= axis(s.ORIGLOC[hi])) hi = k;
        }
        s.XORI = s.ORIGLOC[lo].X;
        s.YORI = s.ORIGLOC[lo].Y;
        s.ZORI = s.ORIGLOC[lo].Z;
        s.XEND = s.ORIGLOC[hi].X;
        s.YEND = s.ORIGLOC[hi].Y;
        s.ZEND = s.ORIGLOC[hi].Z;
    }
    if (s.CENTERWIDTH == 0) s.CENTERWIDTH = 250;
    if (s.WINDOWWIDTH == 0) s.WINDOWWIDTH = 500;
    const Point3D& firstSlice = s.ORIGLOC[0];
    const Point3D& lastSlice = s.ORIGLOC[static_cast<std::size_t>(s.ZDIM - 1)];
    // The entries are in frame order by now, so these two are the ends of the first frame.
    // DCMBUFFERREFORMAT uses up the requests, mirroring the rows and resetting the flag; without
    // reformatting they stay set for a later call.
    state.CORREVERTSTATE = s.ORIGORIENT == SliceOrientation::Coronal && lastSlice.Y < firstSlice.Y;
    state.SAGREVERTSTATE = s.ORIGORIENT == SliceOrientation::Sagittal && lastSlice.X < firstSlice.X;
    if (reformat) DCMBUFFERREFORMAT(state, slot);
    state.LOWDISPTHR[static_cast<std::size_t>(slot)] = h.MODALITY == "CT" ? -100 : 0;
    state.writeLine("Done");
}

}  // namespace qv
