#pragma once
// The perfusion program's whole state for one run: the volume slots, the folders, the
// preprocessed series, the curve buffers, the maps and the scalar results of each step.
// One object owns it and is handed to every step.
#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/DicomData.h"
#include "common/OneBased.h"
#include "common/SeriesIdentity.h"
#include "common/VolumeGeometry.h"

namespace qv {

// A failure that ends the run: the program prints the message and ends with a non-zero status.
class HemoraError : public std::runtime_error {
public:
    explicit HemoraError(const std::string& what) : std::runtime_error(what) {}
};

// One loaded series. Voxels are flat, x fastest, then row, then slice, then frame:
// DATA[((t·ZDIM + z)·YDIM + y)·XDIM + x]. The patient, study and series fields are its
// SeriesIdentity part.
struct VolumeSlot : SeriesIdentity {
    std::string MODALITY, MANUFACTURER;
    int32_t XDIM = 0, YDIM = 0, ZDIM = 0, TDIM = 0;
    float XMM = 0, YMM = 0, ZMM = 0;
    float XLOC = 0, YLOC = 0, ZLOC = 0;
    float XORI = 0, YORI = 0, ZORI = 0;
    float XEND = 0, YEND = 0, ZEND = 0;
    DirectionCosines XYZXYZ;  // of the slices as stored
    DirectionCosines ORIGIOP;  // as acquired
    OneBased<int32_t, 3> ORIGDIM;
    OneBased<float, 3> ORIGMM;
    float SPACING = 0;       // gap between slices: spacing between slices minus thickness
    float ORIGSPACING = 0;
    float LOCATION = 0;
    float CTINTERCEPT = 0, CTSCALE = 1;
    int32_t CENTERWIDTH = 0, WINDOWWIDTH = 0;
    SliceOrientation SLICEORIENT = SliceOrientation::None, ORIGORIENT = SliceOrientation::None;
    std::string FILEPATH;
    bool LOADEDSTATE = false;
    std::vector<int16_t> DATA;
    std::vector<Point3D> ORIGLOC;  // patient position of each loaded file
    std::vector<float> DIFFBVALUES;
    std::vector<std::array<float, 3>> DIFFGRADIENTS;
    int32_t SERNUM = 0;
    float REPETITIONTIME = 0, ECHOTIME = 0, INVERSIONTIME = 0;

    int64_t sliceVoxels() const { return int64_t{XDIM} * YDIM; }
    int64_t volumeVoxels() const { return sliceVoxels() * ZDIM; }
    int64_t seriesVoxels() const { return volumeVoxels() * TDIM; }
};

struct HemoraState {
    std::string APPFOLDERPATH;  // application folder, with a trailing "/"
    std::string HOMEDIR;
    std::string INCOMINGPATH;
    std::string STOREPATH;      // staging folder: the maps are written here
    std::string DBPATH;
    // This run's own scratch folder under APPFOLDERPATH/Temp/ (the desktop program uses Temp/
    // too); empty until a step needs one.
    std::filesystem::path scratchFolder;

    std::vector<std::string> SERFILELST;
    DICOMdata GDICOMDATA;
    bool GHDROK = false, GIMGOK = false;
    std::array<VolumeSlot, 8> VISUALVOL;
    std::array<int32_t, 8> LOWDISPTHR{};
    bool CORREVERTSTATE = false, SAGREVERTSTATE = false;
    int32_t NBCPU = 8;

    std::vector<int16_t> DCMIMPORTBUFFER;  // [t·Z+z][y][x] of slot 4
    int32_t VLOWDISPTHR = 0, VHIGHDISPTHR = 0;
    std::vector<float> TTPBUFF, BATBUFF, TMAXBUFF, CBVBUFF, CBFBUFF, MTTBUFF;  // [z][y][x]
    std::vector<float> CMTBUFF, PERMBUFF;  // [t·Z+z][y][x]
    std::vector<float> AIFBUFF;            // [t]
    std::vector<std::size_t> ARTERIALVOXELS;  // map indices of the voxels the arterial input averages
    int32_t PERFOFFSET = 0;
    float AIFTTP = 0, AIFBAT = 0, USUALBAT = 0, AIFRETURN = 0, AIFPEAKVAL = 0, OVERALLMAX = 0, ARTFACT = 0;
    float CTTR = 1.0f;  // seconds per frame

    // Progress texts go here (standard output in the program).
    std::ostream* out = &std::cout;
    // When set, the float maps and the arterial curve are also written here as raw files.
    std::filesystem::path rawDumpFolder;

    // A voxel takes part in the perfusion steps when its frame-0 value lies strictly
    // between the two bounds.
    bool inRange(int16_t s0) const { return VLOWDISPTHR < s0 && s0 < VHIGHDISPTHR; }
    void write(const std::string& text) const {
        *out << text;
        out->flush();
    }
    void writeLine(const std::string& text) const {
        *out << text << '\n';
        out->flush();
    }
};

}  // namespace qv
