#include "viewer/CursorTool.h"

#include <QPainter>
#include <cmath>
#include <exception>
#include <limits>

#include "viewer/CurvePlot.h"
#include "viewer/FilmCapture.h"
#include "viewer/GeometryServices.h"
#include "viewer/ViewerHost.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/geometry/ViewportGeometry.h"
#include "viewer/core/state/VoxelTimeCurve.h"

namespace qv {

namespace {

constexpr Qt::KeyboardModifiers kToolKeys = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;

bool isPlane(const ViewerState& state, int k) { return state.viewports[k].orientation != ViewportOrientation::AsStored; }

// A black cross of width 4 under a red one of width 2, 7 pixels each way.
void drawClickCross(QImage& picture, QPoint at) {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Whole coordinates are pixel centres.
    painter.translate(0.5, 0.5);
    for (const auto& [colour, width] : {std::pair{QColor(Qt::black), 4}, std::pair{QColor(255, 0, 0), 2}}) {
        painter.setPen(QPen(colour, width));
        painter.drawLine(at - QPoint(7, 0), at + QPoint(7, 0));
        painter.drawLine(at - QPoint(0, 7), at + QPoint(0, 7));
    }
}

}  // namespace

bool CursorTool::press(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers) {
    const int k = gesture.viewport;
    ViewerState& state = viewer_.state();
    // A turned and panned view has been reset by the dispatch before it reaches here.
    if (state.VISUALVOL[k].TDIM > 1 && (modifiers & Qt::AltModifier) && isPlane(state, k))
        plotTimeCurve(k, gesture.control);
    if (state.CURSORLOCSTATE) {
        placeSharedCursor(k, gesture.control);
    } else if (!(modifiers & kToolKeys)) {
        state.CURPOSX[k] = gesture.control.x();
        state.CURPOSY[k] = gesture.control.y();
    }
    if (modifiers & Qt::ControlModifier) {
        if (!captureView(viewer_, film_, k)) return false;
        if (modifiers & Qt::ShiftModifier) captureSliceRun(viewer_, film_, k);
    }
    return true;
}

void CursorTool::plotTimeCurve(int k, QPoint control) {
    ViewerState& state = viewer_.state();
    VolumeData& slot = state.VISUALVOL[k];
    viewer_.renderViewport(k, RenderPass::Final);
    state.VFRMPOS = k;
    // A click that the geometry cannot place writes nothing: it must not read the last point.
    const Point3D before = slot.VOLLOC;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    slot.VOLLOC = {nan, nan, nan};
    viewer_.geometry().VolCoord(k, control.x(), control.y());
    const bool placed = !std::isnan(slot.VOLLOC.X);
    if (!placed) slot.VOLLOC = before;

    ViewportImage& image = *viewer_.viewport(k).VisualImg;
    QImage picture = image.picture().copy();
    if (picture.isNull()) return;
    const Point2D p = picturePoint(image.width(), image.height(), picture.width(), picture.height(),
                                   {static_cast<double>(control.x()), static_cast<double>(control.y())});
    const QPoint at(static_cast<int>(std::nearbyint(p.x)), static_cast<int>(std::nearbyint(p.y)));
    drawClickCross(picture, at);
    // Only a click on the picture at a voxel of the volume has a curve.
    const std::optional<std::vector<float>> curve =
        placed && picture.rect().contains(at) ? voxelTimeCurve(slot, slot.VOLLOC) : std::nullopt;
    if (curve) {
        try {
            viewer_.curvePlot().PlotCurve(*curve, QStringLiteral("Signal to Time"), picture, k, false);
        } catch (const std::exception&) {
            // The picture keeps its cross: the plot is all that is lost.
        }
    }
    image.setPicture(std::move(picture));
}

void CursorTool::placeSharedCursor(int k, QPoint control) {
    ViewerState& state = viewer_.state();
    state.VFRMPOS = k;
    GeometryServices& geometry = viewer_.geometry();
    geometry.VolCoord(k, control.x(), control.y());
    const Point3D& at = state.VISUALVOL[k].ABSLOC;
    geometry.showcursoratpos(k, at.X, at.Y, at.Z);
}

void CursorTool::move(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPoint) {
    const int k = gesture.viewport;
    ViewerState& state = viewer_.state();
    if (state.CURSORLOCSTATE) {
        placeSharedCursor(k, gesture.control);
        return;
    }
    if (modifiers & kToolKeys) return;
    const SliceRange& slider = state.viewports[k].VimgSld;
    const int y = gesture.control.y();
    const int height = viewer_.viewport(k).VisualImg->height();
    // A drag over the image's height walks the whole range; fractions add up over the moves.
    if (y != state.CURPOSY[k] && slider.Max > 0 && height > 0)
        state.setSlicePosition(k, slider.Position + (y - state.CURPOSY[k]) / (height / slider.Max));
    state.CURPOSX[k] = gesture.control.x();
    state.CURPOSY[k] = y;
}

void CursorTool::release(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPointF) {
    const int k = gesture.viewport;
    ViewerState& state = viewer_.state();
    if (state.CURSORLOCSTATE || (modifiers & kToolKeys)) return;
    state.CURPOSX[k] = gesture.control.x();
    state.CURPOSY[k] = gesture.control.y();
    viewer_.renderViewport(k, RenderPass::Final);
}

}  // namespace qv
