#pragma once
// The viewer's state in one owned object: the eight volume slots and their fusion overlays,
// one record per viewport with what it shows and how (the letters on its buttons, its sliders,
// its view), the other per-viewport tables (index = viewport number - 1), the eight-member
// families and the viewer-wide switches, plus the slice renderer's per-viewport display values
// that the viewer resets. Everything runs on the GUI thread. The GPU objects of each viewport
// (TNIfTI, renderer, drawing surface) belong to the window.
#include <array>
#include <cstdint>
#include <functional>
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

// A slice slider's range and position: whole numbers in the orientations' ranges, fractions
// where a knob drag leaves them. Position lies in [Min, Max].
struct SliceRange {
    double Min = 0, Max = 0, Position = 0;
};

// What one viewport shows and how. Its widgets show these values and never hold them: the
// orientation, mode and tool letters are written on its buttons from here, never read back.
struct ViewportRecord {
    ViewportOrientation orientation = ViewportOrientation::AsStored;
    // The panel tool: "U" cursor, "D" distance, "V" volume of interest, "G" zoom glass, "i" and
    // "e" slice stripping inside and outside, "I" and "E" the same through the volume.
    char tool = 'U';
    DisplayMode DISPMODE = DisplayMode::Mean;
    std::string VPLut = "GrayScale";  // colour table
    int32_t VPOpac = 0;               // fusion opacity, 0..VPOpacMax
    int32_t VPOpacMax = 255;
    int32_t VPTrack = 1;              // displayed phase + 1, 1..VPTrackMax
    int32_t VPTrackMax = 1;
    SliceRange VimgSld;
    int32_t SLDTHICK = 0;  // slab half-thickness in slices; 0 = single slice
    float VARZOOMVAL = 1.0f;
    VPoint VARPANVAL{};
    float VARROTVAL = 0;  // degrees
    int32_t VVARCENTERVAL = 0, VVARWINDOWVAL = 0;  // offsets added to the window
    int32_t LOWDISPTHR = 1;  // lower display threshold
};

// Which part of a viewport's record a setter changed, so that the window updates the widget
// that shows it.
enum class ViewportField {
    Orientation,
    Tool,
    DisplayMode,
    ColourTable,
    OpacityRange,
    Opacity,
    PhaseRange,
    Phase,
    SliceRange,
    SlicePosition,
    Slab,
};

// One field of the eight records seen as the table of eight that its name stands for:
// state.VARZOOMVAL[k] is viewports[k].VARZOOMVAL.
template <typename T, T ViewportRecord::*Field>
class ViewportColumn {
public:
    explicit ViewportColumn(PerViewport<ViewportRecord>& records) : records_(&records) {}
    ViewportColumn(const ViewportColumn&) = delete;
    ViewportColumn& operator=(const ViewportColumn&) = delete;
    T& operator[](size_t k) { return (*records_)[k].*Field; }
    const T& operator[](size_t k) const { return (*records_)[k].*Field; }
    T& at(size_t k) { return records_->at(k).*Field; }
    const T& at(size_t k) const { return records_->at(k).*Field; }
    // The eight values as they are now.
    operator PerViewport<T>() const {
        PerViewport<T> values;
        for (size_t k = 0; k < values.size(); ++k) values[k] = (*records_)[k].*Field;
        return values;
    }

private:
    PerViewport<ViewportRecord>* records_;
};

struct ViewerState {
    // Made once: each record holds a large fixed VOI array.
    PerViewport<VolumeData> VISUALVOL;
    PerViewport<VolumeData> FUSEDVOL;
    PerViewport<std::vector<std::string>> VFRMFILESLST;

    PerViewport<ViewportRecord> viewports{};
    // The records' fields under their table names. Fields that a widget shows (the letters,
    // the sliders, the colour table, the slab) change through the setters below.
    ViewportColumn<int32_t, &ViewportRecord::VVARCENTERVAL> VVARCENTERVAL{viewports};
    ViewportColumn<int32_t, &ViewportRecord::VVARWINDOWVAL> VVARWINDOWVAL{viewports};
    ViewportColumn<VPoint, &ViewportRecord::VARPANVAL> VARPANVAL{viewports};
    ViewportColumn<float, &ViewportRecord::VARZOOMVAL> VARZOOMVAL{viewports};
    ViewportColumn<float, &ViewportRecord::VARROTVAL> VARROTVAL{viewports};
    ViewportColumn<int32_t, &ViewportRecord::SLDTHICK> SLDTHICK{viewports};
    ViewportColumn<DisplayMode, &ViewportRecord::DISPMODE> DISPMODE{viewports};
    ViewportColumn<int32_t, &ViewportRecord::LOWDISPTHR> LOWDISPTHR{viewports};
    ViewportColumn<std::string, &ViewportRecord::VPLut> VPLut{viewports};
    ViewportColumn<int32_t, &ViewportRecord::VPOpac> VPOpac{viewports};
    ViewportColumn<int32_t, &ViewportRecord::VPOpacMax> VPOpacMax{viewports};
    ViewportColumn<int32_t, &ViewportRecord::VPTrack> VPTrack{viewports};

    // Per-viewport tables.
    PerViewport<int32_t> CURPOSX{}, CURPOSY{};
    PerViewport<uint32_t> VPCOLORBUFF{};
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

    // The 3D-stripping window is shown: the planes outline the stripping box.
    bool strippingWindowVisible = false;

    // The slice renderer's per-viewport display values, reset with the viewer (the lower
    // display threshold LOWDISPTHR is in the records).
    PerViewport<float> CENTERFACT{}, WINDOWFACT{};
    int32_t VFRMPOS = 0;
    // The main window's own window-drag offsets (the viewer's reset leaves them).
    int32_t VARCENTERVAL = 0, VARWINDOWVAL = 0;

    // The state after the program's start-up: the manager's creation (thresholds 1, drag
    // factors 1.0, stripping boxes 1..99 %) and then the viewer's creation (zoom 1, mode mean,
    // GPU drags idle).
    ViewerState();
    // One state per viewer: the columns look into this object's records.
    ViewerState(const ViewerState&) = delete;
    ViewerState& operator=(const ViewerState&) = delete;

    // The setters of what a viewport's widgets show. Each one that changes a value tells
    // viewportChanged, through which the window brings that widget up to date.
    void setOrientation(int k, ViewportOrientation orientation);
    void setTool(int k, char letter);
    void setDisplayMode(int k, DisplayMode mode);
    void setColourTable(int k, const std::string& name);
    // Range 0..max; a value outside it is moved onto it (Opacity, after OpacityRange).
    void setOpacityRange(int k, int32_t max);
    void setOpacity(int k, int32_t value);
    // A frame change (Phase) rebuilds the viewport's 3D volume.
    void setPhase(int k, int32_t value);
    // Range 1..max; a phase outside it is moved onto it as a frame change.
    void setPhaseRange(int k, int32_t max);
    // A series just loaded shows its first of `phases` phases: the loader built the 3D volume
    // of that frame already, so this is told as a range, not a frame change.
    void showFirstPhase(int k, int32_t phases);
    // The range first (SliceRange), then a position outside it moved onto it (SlicePosition).
    void setSliceRange(int k, double min, double max);
    // Clamped to [Min, Max], fractions kept; SlicePosition, which renders the viewport, only
    // when the value is new.
    void setSlicePosition(int k, double position);
    void setSlabThickness(int k, int32_t thickness);
    // Alt with the wheel: one step of the slab half-thickness within the slice range.
    void stepSlabThickness(int k, int wheelDelta);
    // Told of every change made through the setters; none until the window sets it.
    std::function<void(int k, ViewportField field)> viewportChanged;

    // The data part of the viewer's reset: new empty file lists, view state back to its
    // reset values (orientation "O", mode "M", tool "U"), every slot emptied and each overlay
    // made a copy of its empty slot. The sliders, colour tables and trackbars are left to the
    // window, which shows the records again afterwards.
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
