/*
 * Composes the picture of a viewport from the shared viewer state. DisplayVol projects a plane,
 * colours it, adds the stripping box, applies turn, zoom and pan, blends the fused layer through
 * DisplayFused and writes the labels last. dcmfiletobgra follows a shorter path for files drawn as
 * stored, leaving the drawing to the free function and adding the slot's names and labels. Both
 * volume paths obtain their plane from projected, which reuses earlier projections while a
 * ProjectionReuse scope is alive.
 */
#include "viewer/render/SliceRenderer.h"

#include <algorithm>

#include "viewer/render/BgraAffine.h"
#include "viewer/render/SliceColouring.h"
#include "viewer/core/loading/PlaneProjection.h"
#include "viewer/core/geometry/ViewportGeometry.h"

namespace qv {

namespace {

bool knownPlane(ViewportOrientation orientation) { return orientation != ViewportOrientation::AsStored; }

QPoint qPoint(VPoint p) { return {p.X, p.Y}; }

}  // namespace

// Works in place on the overlap of the two pictures; base pixels beyond the layer keep their
// values. A null picture on either side leaves base as it was.
void blendLayer(QImage& base, const QImage& layer, int opacity) {
    if (base.isNull() || layer.isNull()) return;
    if (base.format() != QImage::Format_ARGB32) base = base.convertToFormat(QImage::Format_ARGB32);
    const QImage top = layer.format() == QImage::Format_ARGB32 ? layer : layer.convertToFormat(QImage::Format_ARGB32);
    // Just the low byte counts, so 255 shows the layer alone and 256 wraps to 0, which hides it.
    const int o = opacity & 0xFF;
    const int width = std::min(base.width(), top.width()), height = std::min(base.height(), top.height());
    // Adding 127 rounds the integer division. With b = 100, l = 200 and o = 128 the sum is 38300 +
    // 127, and dividing by 255 gives 150. Two opaque pixels stay opaque, as alpha is mixed by the
    // same formula.
    auto mix = [o](int b, int l) { return (b * (255 - o) + l * o + 127) / 255; };
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(base.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(top.constScanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = qRgba(mix(qRed(out[x]), qRed(in[x])), mix(qGreen(out[x]), qGreen(in[x])),
                           mix(qBlue(out[x]), qBlue(in[x])), mix(qAlpha(out[x]), qAlpha(in[x])));
    }
}

// The viewer state is held by reference and must outlive the renderer; later changes to it show in
// the next render.
SliceRenderer::SliceRenderer(ViewerState& viewer, std::filesystem::path appFolder)
    : viewer_(viewer), appFolder_(std::move(appFolder)) {}

void SliceRenderer::DisplayVol(int VPOS, ViewportOrientation orientation, int32_t SLDPOS, QImage& ABGRA, bool FASTSTATE) {
    if (VPOS < 0 || VPOS >= kViewports || !knownPlane(orientation)) return;
    const VolumeData& slot = viewer_.VISUALVOL[VPOS];
    const VPoint pan = viewer_.VARPANVAL[VPOS];
    // The sampling step follows the viewer's DSPFASTSTATE, while the FASTSTATE argument reaches
    // just the final labelling and sizing. The step and margins of this one frame serve the
    // projection, the box and the pan below, which keeps them aligned.
    const PictureFrame frame = planeFrame(slot, orientation, viewer_.VARROTVAL[VPOS], viewer_.VARZOOMVAL[VPOS], pan,
                                          viewer_.DSPFASTSTATE);
    const int32_t RESFACT = frame.step;
    PlaneRequest request;
    request.plane = orientation;
    request.mode = viewer_.DISPMODE[VPOS];
    request.SLDPOS = SLDPOS;
    request.SLDTHICK = viewer_.SLDTHICK[VPOS];
    request.LOWDISPTHR = viewer_.LOWDISPTHR[VPOS];
    // The track bar counts from 1 and the projection's phase from 0.
    request.phase = viewer_.VPTrack[VPOS] - 1;
    request.RESFACT = RESFACT;
    const std::shared_ptr<const PlaneBuffer> plane = projected(slot, request);

    // The viewport's offsets are added to the slot's window here and not stored back, so the slot
    // keeps its own window.
    QImage canvas = colourPlane(*plane, frame.margins, slot.CENTERWIDTH + viewer_.VVARCENTERVAL[VPOS],
                                slot.WINDOWWIDTH + viewer_.VVARWINDOWVAL[VPOS], viewer_.LOWDISPTHR[VPOS],
                                viewer_.VPLut[VPOS]);
    // The box is drawn before the transform so that it turns, zooms and pans with the anatomy.
    if (viewer_.strippingWindowVisible && slot.VOLBORDERSTATE)
        drawStrippingBox(canvas, orientation, slot.VOLBORDER, slotGeometry(slot), RESFACT, frame.margins);
    ABGRA = std::move(canvas);
    BGRAAffine(ABGRA, viewer_.VARROTVAL[VPOS], viewer_.VARZOOMVAL[VPOS], qPoint(panAtStep(pan, RESFACT)));
    // The base is already transformed here, and DisplayFused transforms its layer by the same
    // turn, zoom and pan before blending. Blending earlier would move the layer twice.
    if (viewer_.FUSEDVOL[VPOS].LOADEDSTATE) DisplayFused(VPOS, orientation, SLDPOS, ABGRA);
    // The labels tell the slot's names and the window the picture was drawn with.
    DICOMdata labels{};
    labels.PATIENTNAME = slot.PNAME;
    labels.STUDYDATE = slot.STDATE;
    labels.SERIENAME = slot.SERNAME;
    // The window goes in without the viewport's offsets, because the annotation view carries them
    // and the labels add them. Passing the sums would count the offsets twice.
    labels.WINDOWCENTER = slot.CENTERWIDTH;
    labels.WINDOWWIDTH = slot.WINDOWWIDTH;
    AnnotateImg(ABGRA, labels, annotationView(VPOS), FASTSTATE);
}

// Geometry, projection mode, slab thickness and opacity come from viewport VPOS; threshold, window
// and colour table come from the viewport the layer was taken from. The layer therefore keeps its
// own look while following the base's movements.
void SliceRenderer::DisplayFused(int VPOS, ViewportOrientation orientation, int32_t SLDPOS, QImage& EBGRA) {
    if (VPOS < 0 || VPOS >= kViewports || !knownPlane(orientation)) return;
    // DisplayVol tests LOADEDSTATE before coming here; a direct caller has to do the same.
    const VolumeData& layerSlot = viewer_.FUSEDVOL[VPOS];
    // The fusion step always names the source viewport; without one there is no look to use.
    const int src = layerSlot.FUSEDORIGINOBJ - 1;
    if (src < 0 || src >= kViewports) return;
    const VolumeData& base = viewer_.VISUALVOL[VPOS];
    // The step is derived from the base volume's dimensions, not the layer's, since the layer is
    // laid over a picture sampled for the base.
    const int32_t RESFACT = resolutionStep(base.XDIM, base.YDIM, viewer_.DSPFASTSTATE);
    PlaneRequest request;
    request.plane = orientation;
    request.mode = viewer_.DISPMODE[VPOS];
    request.SLDPOS = SLDPOS;
    request.SLDTHICK = viewer_.SLDTHICK[VPOS];
    request.LOWDISPTHR = viewer_.LOWDISPTHR[src];
    request.RESFACT = RESFACT;
    request.fusedLayer = true;
    const std::shared_ptr<const PlaneBuffer> plane = projected(layerSlot, request);
    const VolumeData& source = viewer_.VISUALVOL[src];
    QImage canvas = colourPlane(*plane, planeMargins(orientation, slotGeometry(layerSlot), RESFACT),
                                source.CENTERWIDTH + viewer_.VVARCENTERVAL[src],
                                source.WINDOWWIDTH + viewer_.VVARWINDOWVAL[src], viewer_.LOWDISPTHR[src],
                                viewer_.VPLut[src]);
    BGRAAffine(canvas, viewer_.VARROTVAL[VPOS], viewer_.VARZOOMVAL[VPOS],
               qPoint(panAtStep(viewer_.VARPANVAL[VPOS], RESFACT)));
    blendLayer(EBGRA, canvas, viewer_.VPOpac[VPOS]);
}

// An invalid VPOS also returns an empty string, with TMPBGRA untouched, so an empty result alone
// does not prove that something was drawn.
std::string SliceRenderer::dcmfiletobgra(const std::string& FILESRC, QImage& TMPBGRA, int VPOS) {
    if (VPOS < 0 || VPOS >= kViewports) return {};
    AsStoredViewport view;
    view.VVARCENTERVAL = viewer_.VVARCENTERVAL[VPOS];
    view.VVARWINDOWVAL = viewer_.VVARWINDOWVAL[VPOS];
    view.LOWDISPTHR = viewer_.LOWDISPTHR[VPOS];
    view.VARROTVAL = viewer_.VARROTVAL[VPOS];
    view.VARZOOMVAL = viewer_.VARZOOMVAL[VPOS];
    view.VARPANVAL = QPoint(viewer_.VARPANVAL[VPOS].X, viewer_.VARPANVAL[VPOS].Y);
    // Drawn at the size and in the form the labels keep, so that they resample nothing.
    view.finished = annotatedForm(annotationView(VPOS), viewer_.DSPFASTSTATE);
    AsStoredSliceState& record = viewportSlices_[VPOS];
    // The qv:: prefix is needed: inside this member the plain name would find the member itself
    // and hide the free function.
    std::string message = qv::dcmfiletobgra(FILESRC, TMPBGRA, view, record, appFolder_);
    if (!message.empty()) return message;
    const VolumeData& slot = viewer_.VISUALVOL[VPOS];
    // The slot's names replace those in the record before labelling, so the labels name the series
    // shown in the viewport. The record's window is left as the drawing call set it.
    record.GDICOMDATA.PATIENTNAME = slot.PNAME;
    record.GDICOMDATA.STUDYDATE = slot.STDATE;
    record.GDICOMDATA.SERIENAME = slot.SERNAME;
    AnnotateImg(TMPBGRA, record.GDICOMDATA, annotationView(VPOS), viewer_.DSPFASTSTATE);
    return {};
}

// Voxels are compared by address and count, not content, so an edit made in place goes unnoticed
// and must not happen inside a reuse scope. Window and colour table are absent from the key
// because they act after projection; the threshold is part of the request and does count.
bool SliceRenderer::KeptPlane::sameAs(const KeptPlane& other) const {
    return slot == other.slot && voxels == other.voxels && voxelCount == other.voxelCount &&
           dimensions == other.dimensions && angles == other.angles && statistics == other.statistics &&
           request == other.request;
}

std::shared_ptr<const PlaneBuffer> SliceRenderer::projected(const VolumeData& slot, const PlaneRequest& request) {
    // Outside a reuse scope nothing is stored, so a later change to the voxels cannot meet a stale
    // plane.
    if (reuseScopes_ == 0) return std::make_shared<const PlaneBuffer>(projectPlane(slot, request));
    KeptPlane wanted{&slot,        slot.DATA.data(), slot.DATA.size(), {slot.XDIM, slot.YDIM, slot.ZDIM, slot.TDIM},
                     slot.ANGLE3D, slot.MINMOYMAXVAL, request,         nullptr};
    for (const KeptPlane& kept : keptPlanes_)
        if (kept.sameAs(wanted)) return kept.plane;
    // The plane is projected before the entry is stored, so a projection that throws leaves no
    // half-filled entry. Shared ownership lets a caller go on using its plane after the kept list
    // is cleared.
    wanted.plane = std::make_shared<const PlaneBuffer>(projectPlane(slot, request));
    keptPlanes_.push_back(wanted);
    return wanted.plane;
}

// VPOS is not checked here; the rendering methods check it before they call. The window values
// copied are the viewport's offsets alone.
AnnotationView SliceRenderer::annotationView(int VPOS) const {
    AnnotationView v;
    v.ANOTATESTATE = viewer_.ANOTATESTATE;
    v.HRFASTDISPSTATE = viewer_.HRFASTDISPSTATE;
    v.DSPFASTSTATE = viewer_.DSPFASTSTATE;
    v.sliderPosition = viewer_.viewports[VPOS].VimgSld.Position;
    v.timePosition = viewer_.VPTrack[VPOS];
    v.VARPANVAL = viewer_.VARPANVAL[VPOS];
    v.VARROTVAL = viewer_.VARROTVAL[VPOS];
    v.VARZOOMVAL = viewer_.VARZOOMVAL[VPOS];
    v.VVARWINDOWVAL = viewer_.VVARWINDOWVAL[VPOS];
    v.VVARCENTERVAL = viewer_.VVARCENTERVAL[VPOS];
    v.ANGLE3D = viewer_.VISUALVOL[VPOS].ANGLE3D;
    v.LOWDISPTHR = viewer_.LOWDISPTHR[VPOS];
    return v;
}

}  // namespace qv
