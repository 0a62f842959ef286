/*
 * Measures between two picture points across three mouse events that share state through the
 * viewer. The press stores the start in the viewport's LOCPOINT entry, which the later moves and
 * the release read back, so a press must come first. Moves only redraw; the length is computed
 * once, at the release, on the picture the last move left on the panel.
 */
#include "viewer/DistanceTool.h"

#include <QPainter>

#include "viewer/render/SliceAnnotation.h"
#include "viewer/render/SliceRenderer.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ViewerHost.h"
#include "viewer/core/geometry/PictureDistance.h"

namespace qv {

DistanceTool::DistanceTool(ViewerHost& viewer, SliceRenderer& renderer, LabelWriter writeLabel)
    : viewer_(viewer), renderer_(renderer), writeLabel_(writeLabel ? std::move(writeLabel) : LabelWriter(TextToBGRA)) {}

bool DistanceTool::press(ViewportGesture& gesture, Qt::KeyboardModifiers) {
    viewer_.state().LOCPOINT[gesture.viewport] = {gesture.pressPicturePoint.x(), gesture.pressPicturePoint.y()};
    return true;
}

void DistanceTool::move(ViewportGesture& gesture, Qt::KeyboardModifiers, QPoint picturePoint) {
    const VPoint start = viewer_.state().LOCPOINT[gesture.viewport];
    // Starting again from the press-time picture keeps lines of earlier moves from piling up;
    // painting detaches this copy, so the gesture's picture stays unchanged.
    QImage picture = gesture.pressPicture;
    {
        // The inner scope ends the painter before the image is moved away.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(255, 0, 0), 2.0, Qt::DotLine));
        painter.drawLine(QPointF(start.X, start.Y), QPointF(picturePoint));
    }
    ViewportImage& image = *viewer_.viewport(gesture.viewport).VisualImg;
    image.setPicture(std::move(picture));
    image.repaint();
}

void DistanceTool::release(ViewportGesture& gesture, Qt::KeyboardModifiers, QPointF picturePoint) {
    const int k = gesture.viewport;
    ViewportPanel& panel = viewer_.viewport(k);
    // The "O" view is scaled by the header of the file this viewport drew, whatever was read since.
    const AsStoredSliceState& file = renderer_.viewportSlice(k);
    const std::optional<MeasuringFrame> measure =
        measuringFrame(viewer_.state(), k, viewer_.state().viewports[k].orientation, storedImageGeometry(file));
    // Without a measuring frame or a length the dotted line stays, unlabelled.
    if (!measure) return;
    QImage work = panel.VisualImg->picture();
    const VPoint start = viewer_.state().LOCPOINT[k];
    const std::optional<double> length =
        pictureLengthMm(*measure, {double(start.X), double(start.Y)}, {picturePoint.x(), picturePoint.y()},
                        work.width(), work.height());
    if (!length) return;
    // The label goes beside the release point on the canvas it is written on, whatever the
    // picture's size (fast display).
    const QPoint at = measurementCanvasPoint(picturePoint, work.size());
    // Three decimals: 12.3456 is written as 12.346.
    writeLabel_(work, QString::number(*length, 'f', 3), QStringLiteral("d= "), QStringLiteral(" mm"), at.x(), at.y());
    panel.VisualImg->setPicture(std::move(work));
}

}  // namespace qv
