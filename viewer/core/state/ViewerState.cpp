/*
 * Holds the viewer's state and changes its viewport records through setters that store a value and
 * call viewportChanged if it differs, so a listener finds the new value already in the record. A
 * setter for a range goes on to the setter of the value inside it, which brings that value back
 * within the new bounds. The coordinate methods at the end work on shared arrays instead:
 * PointCoord and ConvCoord each read what the other writes.
 */
#include "viewer/core/state/ViewerState.h"

#include "viewer/core/state/PatientCoordinates.h"
#include "viewer/core/state/SliceSliderRules.h"

#include <algorithm>

namespace qv {

// The factors start at 1 here, but stand at 250 and 500 after ClearVFrmVar.
ViewerState::ViewerState() {
    CENTERFACT.fill(1.0f);
    WINDOWFACT.fill(1.0f);
    VPSTATE.fill(1);
    for (VPoint& p : GMOUSE) p.Y = -1;
}

// Orientation and tool are written straight into the records, past their setters, so
// viewportChanged is not called for them.
void ViewerState::ClearVFrmVar() {
    for (int i = 0; i < kViewports; ++i) {
        VFRMFILESLST[i] = {};
        VARZOOMVAL[i] = 1.0f;
        VARROTVAL[i] = 0;
        VARPANVAL[i] = {};
        VVARCENTERVAL[i] = 0;
        VVARWINDOWVAL[i] = 0;
        CURPOSX[i] = CURPOSY[i] = 0;
        VPCOLORBUFF[i] = 0x808080;
        SLDTHICK[i] = 0;
        DISPMODE[i] = DisplayMode::Mean;
        viewports[i].orientation = ViewportOrientation::AsStored;
        viewports[i].tool = 'U';
        BCKH1RESIZEFACT[i] = BCKH2RESIZEFACT[i] = BCKW1RESIZEFACT[i] = BCKW2RESIZEFACT[i] = 1;
        LOCPOINT[i] = {};
        GAPSLICE[i] = 0;
        PANPOS[i] = {0, 0};
        VRDISPMIN[i] = VRDISPMAX[i] = 0;
        VPSTATE[i] = 1;
        LOWDISPTHR[i] = 0;
        CENTERFACT[i] = 250.0f;
        WINDOWFACT[i] = 500.0f;
        ClearVisualVol(i);
        // Copied after ClearVisualVol, so that FUSEDVOL takes the slot as that call left it.
        FUSEDVOL[i] = VISUALVOL[i];
    }
    W1RESIZEFACT = W2RESIZEFACT = 4;
    H1RESIZEFACT = H2RESIZEFACT = 2;
    ICONST = 384;
    PCONST = 448;
    VELEMENTSIZE = 448;
    VISUALLSTIND = 0;
    ANOTATESTATE = 2;
    REFLINESTATE = CURSORLOCSTATE = SYNCSERSTATE = false;
    VOICOUNT = 0;
    VARLOWDISPTHR = 0;
    PCIOP.fill(0);
    PCPPOS.fill(0);
    PCPCOORD.fill(0);
    PCRCOORD.fill(0);
    VFRMPOS = 0;
}

namespace {

// True only on a real change; this keeps a setter quiet when a listener hands back the value it
// was just told.
template <typename T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace

void ViewerState::setOrientation(int k, ViewportOrientation orientation) {
    if (assign(viewports.at(k).orientation, orientation) && viewportChanged)
        viewportChanged(k, ViewportField::Orientation);
}

void ViewerState::setTool(int k, char letter) {
    if (assign(viewports.at(k).tool, letter) && viewportChanged) viewportChanged(k, ViewportField::Tool);
}

void ViewerState::setDisplayMode(int k, DisplayMode mode) {
    if (assign(viewports.at(k).DISPMODE, mode) && viewportChanged) viewportChanged(k, ViewportField::DisplayMode);
}

void ViewerState::setColourTable(int k, const std::string& name) {
    if (assign(viewports.at(k).VPLut, name) && viewportChanged) viewportChanged(k, ViewportField::ColourTable);
}

void ViewerState::setOpacityRange(int k, int32_t max) {
    ViewportRecord& r = viewports.at(k);
    if (assign(r.VPOpacMax, std::max(max, 0)) && viewportChanged) viewportChanged(k, ViewportField::OpacityRange);
    // Opacity 100 with a new maximum of 60 reports the range first, then opacity 60; a wider range
    // leaves the opacity alone.
    setOpacity(k, r.VPOpac);
}

void ViewerState::setOpacity(int k, int32_t value) {
    ViewportRecord& r = viewports.at(k);
    if (assign(r.VPOpac, std::clamp(value, 0, std::max(r.VPOpacMax, 0))) && viewportChanged)
        viewportChanged(k, ViewportField::Opacity);
}

void ViewerState::setPhase(int k, int32_t value) {
    ViewportRecord& r = viewports.at(k);
    // Phases count from 1, and the inner max keeps the clamp's bounds in order even if VPTrackMax
    // is below 1.
    if (assign(r.VPTrack, std::clamp(value, 1, std::max(r.VPTrackMax, 1))) && viewportChanged)
        viewportChanged(k, ViewportField::Phase);
}

void ViewerState::setPhaseRange(int k, int32_t max) {
    ViewportRecord& r = viewports.at(k);
    if (assign(r.VPTrackMax, std::max(max, 1)) && viewportChanged) viewportChanged(k, ViewportField::PhaseRange);
    setPhase(k, r.VPTrack);
}

// Sets range and phase together before the one PhaseRange call, so a listener reads both new
// values there. The call is made even when neither changed, and no Phase call follows.
void ViewerState::showFirstPhase(int k, int32_t phases) {
    ViewportRecord& r = viewports.at(k);
    r.VPTrackMax = std::max(phases, 1);
    r.VPTrack = 1;
    if (viewportChanged) viewportChanged(k, ViewportField::PhaseRange);
}

void ViewerState::setSliceRange(int k, double min, double max) {
    SliceRange& s = viewports.at(k).VimgSld;
    // std::clamp in setSlicePosition needs Min <= Max, so a reversed pair collapses onto max: 5..3
    // becomes 3..3.
    if (max < min) min = max;
    // The single | runs both assignments; || would skip Max whenever Min changed.
    const bool changed = assign(s.Min, min) | assign(s.Max, max);
    if (changed && viewportChanged) viewportChanged(k, ViewportField::SliceRange);
    setSlicePosition(k, s.Position);
}

void ViewerState::setSlicePosition(int k, double position) {
    SliceRange& s = viewports.at(k).VimgSld;
    if (assign(s.Position, std::clamp(position, s.Min, s.Max)) && viewportChanged)
        viewportChanged(k, ViewportField::SlicePosition);
}

// Stores the value as given; on the wheel's path the free stepSlabThickness has applied the limit
// beforehand.
void ViewerState::setSlabThickness(int k, int32_t thickness) {
    if (assign(viewports.at(k).SLDTHICK, thickness) && viewportChanged) viewportChanged(k, ViewportField::Slab);
}

void ViewerState::stepSlabThickness(int k, int wheelDelta) {
    // The qv:: is needed, as the member of the same name hides the free function. A range up to 9
    // lets the wheel thicken to 4.
    setSlabThickness(k, qv::stepSlabThickness(viewports.at(k).SLDTHICK, wheelDelta, viewports.at(k).VimgSld.Max));
}

// Takes the voxel position from PCRCOORD and leaves the patient position in PCPCOORD; elements 1
// to 3 hold x, y and z.
void ViewerState::PointCoord(float dx, float dy, float dz) {
    const Point3D p = pointCoord(PCIOP, {PCPPOS[1], PCPPOS[2], PCPPOS[3]}, {PCRCOORD[1], PCRCOORD[2], PCRCOORD[3]},
                                 dx, dy, dz);
    PCPCOORD[1] = p.X;
    PCPCOORD[2] = p.Y;
    PCPCOORD[3] = p.Z;
}

// Dot products with the row, column and normal directions. No origin is subtracted and no voxel
// size divided out, so the results are lengths along the slice's axes, not voxel indices.
Point3D ViewerState::getSliceCoord(float SPOSX, float SPOSY, float SPOSZ) const {
    const std::array<float, 3> normal = sliceNormal(PCIOP);
    return {PCIOP[1] * SPOSX + PCIOP[2] * SPOSY + PCIOP[3] * SPOSZ,
            PCIOP[4] * SPOSX + PCIOP[5] * SPOSY + PCIOP[6] * SPOSZ,
            normal[0] * SPOSX + normal[1] * SPOSY + normal[2] * SPOSZ};
}

// Overwrites PCRCOORD, the input of PointCoord. A grid that spans no volume leaves NaN in all
// three elements, so test the result before using it as an index.
void ViewerState::ConvCoord(float dx, float dy, float dz) {
    const Point3D v = convCoord(PCIOP, {PCPPOS[1], PCPPOS[2], PCPPOS[3]}, {PCPCOORD[1], PCPCOORD[2], PCPCOORD[3]},
                                dx, dy, dz);
    PCRCOORD[1] = v.X;
    PCRCOORD[2] = v.Y;
    PCRCOORD[3] = v.Z;
}

}  // namespace qv
