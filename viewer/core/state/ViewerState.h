#pragma once
// The viewer's state in one owned object: the eight volume slots and their fusion overlays,
// the per-viewport tables (index = viewport number - 1), the eight-member families and the
// viewer-wide switches, plus the slice renderer's per-viewport display values that the
// viewer resets. Every subsystem reads and writes these fields directly, on the GUI thread.
// The GPU objects of each viewport (TNIfTI, renderer, drawing surface) belong to the window.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/OneBased.h"
#include "viewer/core/state/RgbaColour.h"
#include "viewer/core/state/ViewCodes.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

inline constexpr int kViewports = 8;

template <typename T>
using PerViewport = std::array<T, kViewports>;

struct ViewerState {
    // Made once: each record holds a large fixed VOI array.
    PerViewport<VolumeData> VISUALVOL;
    PerViewport<VolumeData> FUSEDVOL;
    PerViewport<std::vector<std::string>> VFRMFILESLST;

    // Per-viewport tables.
    PerViewport<int32_t> VVARCENTERVAL{};
    PerViewport<int32_t> VVARWINDOWVAL{};
    PerViewport<int32_t> CURPOSX{}, CURPOSY{};
    PerViewport<VPoint> VARPANVAL{};
    PerViewport<float> VARZOOMVAL{};
    PerViewport<float> VARROTVAL{};
    PerViewport<uint32_t> VPCOLORBUFF{};
    PerViewport<int32_t> SLDTHICK{};
    PerViewport<DisplayMode> DISPMODE{};
    PerViewport<int32_t> BCKH1RESIZEFACT{}, BCKH2RESIZEFACT{}, BCKW1RESIZEFACT{}, BCKW2RESIZEFACT{};
    PerViewport<VPoint> LOCPOINT{};
    PerViewport<int32_t> GAPSLICE{};
    PerViewport<float> VRDISPMIN{}, VRDISPMAX{};
    PerViewport<float> BKVRDISPMIN{}, BKVRDISPMAX{};
    PerViewport<VPoint> GMOUSEPT{};
    PerViewport<std::array<float, 2>> PANPOS{};

    // Eight-member families (VP1STATE .. VP8STATE and the like), member n at index n - 1.
    PerViewport<int32_t> VPSTATE{};  // 0 hidden, 1 shown, 2 shown enlarged
    PerViewport<VPoint> GMOUSE{};    // Y = -1 while no GPU-view drag

    // Viewer-wide.
    int32_t W1RESIZEFACT = 4, W2RESIZEFACT = 4;
    int32_t H1RESIZEFACT = 2, H2RESIZEFACT = 2;
    int32_t ICONST = 384;
    int32_t PCONST = 448;
    int32_t VFRMMEMWIDTH = 0, VFRMMEMHEIGHT = 0;
    int32_t VELEMENTSIZE = 0;
    int32_t VISUALLSTIND = 0;
    int32_t ANOTATESTATE = 2;  // 0 none, 1 names, 2 names and settings
    int32_t BAKANOTSTATE = 2;
    bool DSPFASTSTATE = false;
    bool BAKDSPFASTSTATE = false;
    bool HRFASTDISPSTATE = true;  // fast display at 512 rather than 384 pixels
    bool REFLINESTATE = false;
    bool CURSORLOCSTATE = false;
    bool SYNCSERSTATE = false;
    int32_t VOICOUNT = 0;
    int32_t VARLOWDISPTHR = 0;
    DirectionCosines PCIOP;
    OneBased<float, 3> PCPPOS, PCPCOORD, PCRCOORD;
    int32_t NBCPU = 8;  // set each time the viewer is shown
    bool HRESDTISTATE = true;
    TRGBA GCLEARCOLOR{0, 0, 0, 255};
    std::string SHADERPATH, SHADERNAME;

    // The slice renderer's per-viewport display values, reset with the viewer.
    PerViewport<int32_t> LOWDISPTHR{};
    PerViewport<float> CENTERFACT{}, WINDOWFACT{};
    int32_t VFRMPOS = 0;
    // The main window's own window-drag offsets (the viewer's reset leaves them).
    int32_t VARCENTERVAL = 0, VARWINDOWVAL = 0;

    // The state after the program's start-up: the manager's creation (thresholds 1, drag
    // factors 1.0, stripping boxes 1..99 %) and then the viewer's creation (zoom 1, mode mean,
    // GPU drags idle).
    ViewerState();

    // The data part of the viewer's reset: new empty file lists, view state back to its
    // reset values, every slot emptied and each overlay made a copy of its empty slot. The
    // window sets its own controls (sliders, button captions, toggles).
    void ClearVFrmVar();

    void ClearVisualVol(int slot) { qv::ClearVisualVol(VISUALVOL.at(slot), slot); }
    void ClearFusedVol(int slot) { qv::ClearFusedVol(FUSEDVOL.at(slot), slot); }

    // PCPCOORD := PCPPOS + PCRCOORD[1] dx row + PCRCOORD[2] dy column + PCRCOORD[3] dz
    // (row x column), row and column from PCIOP, in single precision.
    void PointCoord(float dx, float dy, float dz);
    // The patient point S on the axes of PCIOP, in single precision: (row . S, column . S,
    // (row x column) . S), the last along the slice normal.
    Point3D getSliceCoord(float SPOSX, float SPOSY, float SPOSZ) const;
    // PCRCOORD := the voxel position of PCPCOORD in the grid of PCIOP and PCPPOS, the inverse of
    // PointCoord with the same sizes; NaN when the grid spans no volume.
    void ConvCoord(float dx, float dy, float dz);
};

}  // namespace qv
