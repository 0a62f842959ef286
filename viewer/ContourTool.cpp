#include "viewer/ContourTool.h"

#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

#include "viewer/render/SliceAnnotation.h"
#include "viewer/render/SliceRenderer.h"
#include "viewer/CurvePlot.h"
#include "viewer/ViewerHost.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/geometry/ContourMask.h"

namespace qv {

namespace {

// The picture with the contour drawn so far.
struct ContourDrawing : GestureData {
    QImage picture;
};

// A contour point names the centre of its picture pixel.
QPointF pixelCentre(VPoint p) { return {p.X + 0.5, p.Y + 0.5}; }

// The closed contour filled under the non-zero winding rule and stroked 2 pixels wide, in red,
// laid over the picture at 96 of 255.
void tintContour(QImage& picture, const std::vector<VPoint>& contour) {
    if (contour.empty()) return;
    QPolygonF polygon;
    for (const VPoint& p : contour) polygon << pixelCentre(p);
    polygon << pixelCentre(contour.front());
    QImage layer(picture.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::red, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        p.setBrush(Qt::red);
        p.drawPolygon(polygon, Qt::WindingFill);
    }
    QPainter p(&picture);
    p.setOpacity(96.0 / 255.0);
    p.drawImage(0, 0, layer);
}

}  // namespace

ContourTool::ContourTool(ViewerHost& viewer, SliceRenderer& renderer) : viewer_(viewer), renderer_(renderer) {}

bool ContourTool::press(ViewportGesture& g, Qt::KeyboardModifiers) {
    ViewerState& state = viewer_.state();
    std::vector<VPoint>& VOI = state.VISUALVOL[g.viewport].VOI;
    VOI.clear();
    VOI.push_back({g.pressPicturePoint.x(), g.pressPicturePoint.y()});
    state.VOICOUNT = 0;
    auto drawing = std::make_unique<ContourDrawing>();
    drawing->picture = g.pressPicture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    g.data = std::move(drawing);
    return true;
}

void ContourTool::move(ViewportGesture& g, Qt::KeyboardModifiers, QPoint at) {
    auto* drawing = static_cast<ContourDrawing*>(g.data.get());
    ViewerState& state = viewer_.state();
    std::vector<VPoint>& VOI = state.VISUALVOL[g.viewport].VOI;
    if (!drawing || VOI.empty()) return;
    // Past the last place, each move takes the last point's place.
    if (VOI.size() < kVoiPoints) VOI.push_back({at.x(), at.y()});
    else VOI.back() = {at.x(), at.y()};
    state.VOICOUNT = static_cast<int32_t>(VOI.size() - 1);
    const VPoint from = VOI.size() > 1 ? VOI[VOI.size() - 2] : VOI.back();
    {
        QPainter p(&drawing->picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::red, 2.0, Qt::DotLine, Qt::RoundCap));
        p.drawLine(pixelCentre(VOI.back()), pixelCentre(from));
    }
    ViewportImage& image = *viewer_.viewport(g.viewport).VisualImg;
    image.setPicture(drawing->picture);
    image.repaint();
}

void ContourTool::release(ViewportGesture& g, Qt::KeyboardModifiers modifiers, QPointF at) {
    auto* drawing = static_cast<ContourDrawing*>(g.data.get());
    if (!drawing) return;
    const int k = g.viewport;
    ViewerState& state = viewer_.state();
    const VolumeData& slot = state.VISUALVOL[k];
    const ViewportOrientation orientation = state.viewports[k].orientation;
    const bool asStored = orientation == ViewportOrientation::AsStored;

    // The mask on the shown plane, or on the pixels of the file an as-stored view shows.
    const AsStoredSliceState& file = renderer_.viewportSlice(k);
    const PlaneExtent plane = asStored ? PlaneExtent{file.VOXDIMX, file.VOXDIMY, 1} : planeExtent(slot, orientation);
    const PictureFrame frame = viewportFrame(state, k, orientation, storedImageGeometry(file));
    const PlaneMask mask = contourMask(frame, slot.VOI, drawing->picture.width(), drawing->picture.height(),
                                       plane.columns, plane.rows);

    if (g.tool == u'V') {
        QImage tinted = drawing->picture;
        tintContour(tinted, slot.VOI);
        measure(k, tinted, mask, orientation, at, modifiers & Qt::AltModifier);
    } else {
        // The strip renders the viewport again: no tinted picture is shown.
        strip(k, g.tool, mask);
    }
}

void ContourTool::measure(int k, QImage& tinted, const PlaneMask& mask, ViewportOrientation orientation, QPointF at,
                          bool timeCurve) {
    const ViewerState& state = viewer_.state();
    const VolumeData& slot = state.VISUALVOL[k];
    ViewportPanel& panel = viewer_.viewport(k);
    const auto slice = static_cast<int32_t>(std::trunc(state.viewports[k].VimgSld.Position));
    // The first frame of the shown plane, or the pixels of the shown file.
    const std::vector<float> values = orientation == ViewportOrientation::AsStored
                                          ? pixelsUnderMask(renderer_.viewportSlice(k).DCMIMGBUFFER, mask)
                                          : valuesUnderMask(slot, orientation, slice, mask);
    lastLabel_ = voiLabel(voiStatistics(values), slot.XMM, slot.YMM, slot.ZMM);
    // Beside the release point, on the canvas the label is written on.
    const QPoint labelAt = measurementCanvasPoint(at, tinted.size());
    TextToBGRA(tinted, QString::fromStdString(lastLabel_.statistics), QString::fromStdString(lastLabel_.volume),
               QString::fromStdString(lastLabel_.caption), labelAt.x(), labelAt.y());
    // With Alt on a series of several frames: the region's mean in every frame, plotted with
    // the viewport's other region curves. A plot that cannot be drawn leaves the label.
    if (timeCurve && slot.TDIM > 1 && orientation != ViewportOrientation::AsStored) {
        try {
            viewer_.curvePlot().PlotCurve(regionCurve(slot, orientation, slice, mask), QStringLiteral("Signal to Time"), tinted, k,
                              true);
        } catch (const std::exception&) {
        }
    }
    panel.VisualImg->setPicture(std::move(tinted));
    panel.VisualImg->repaint();
}

void ContourTool::strip(int k, QChar letter, const PlaneMask& mask) {
    ViewerState& state = viewer_.state();
    const ViewportOrientation orientation = state.viewports[k].orientation;
    const auto slice = static_cast<int32_t>(std::trunc(state.viewports[k].VimgSld.Position));
    const bool inside = letter == u'i' || letter == u'I';
    const bool wholeVolume = letter == u'I' || letter == u'E';
    const bool changed = stripByContour(state.VISUALVOL[k], orientation, slice, mask,
                                        inside ? StripSide::Inside : StripSide::Outside,
                                        wholeVolume ? StripReach::WholeVolume : StripReach::ShownPlane);
    viewer_.renderViewport(k, RenderPass::Final);
    // The 3D copy was made from the voxels before: it is built again.
    if (changed) viewer_.UpdateVRMem(k);
    // Volume stripping acts once per choice.
    if (wholeVolume) state.setTool(k, 'U');
}

void installContourTools(ViewerHost& viewer, SliceRenderer& renderer) {
    for (QChar letter : {u'V', u'i', u'e', u'I', u'E'})
        viewer.mouse().setTool(letter, std::make_unique<ContourTool>(viewer, renderer));
}

}  // namespace qv
