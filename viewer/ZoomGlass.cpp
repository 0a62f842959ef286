/*
 * Draws a magnifying glass into a copy of the picture while the button is held. Press and move
 * both start from the picture kept at the press, not from the one on show, so glasses do not pile
 * up along the pointer's path.
 */
#include "viewer/ZoomGlass.h"

#include <QPainter>

#include "viewer/core/loading/PlaneProjection.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ViewerHost.h"

namespace qv {

namespace {

constexpr double kMagnification = 2;

}  // namespace

QImage withZoomGlass(const QImage& picture, QPoint at) {
    // For a picture 512 wide rx is 64, so a source of 128 pixels is stretched over a glass of 256.
    const int width = picture.width(), height = picture.height();
    // The source: a quarter of the picture's width and height around the pointer.
    const int rx = nearestEven(width / (kMagnification * 4)), ry = nearestEven(height / (kMagnification * 4));
    const QRect glass(at.x() - nearestEven(width * 0.25), at.y() - nearestEven(height * 0.25),
                      nearestEven(width * 0.5), nearestEven(height * 0.5));
    // A picture too small to give a source, or a glass wholly outside it, returns the picture
    // unchanged.
    if (rx <= 0 || ry <= 0 || !glass.intersects(picture.rect())) return picture;
    QImage source(2 * rx, 2 * ry, picture.format());
    source.fill(QColor(0, 0, 0));
    QImage out = picture;
    {
        QPainter painter(&source);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The offset puts the pointer's pixel at (rx, ry), the middle of the source.
        painter.drawImage(QPoint(rx - at.x(), ry - at.y()), picture);
    }
    {
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(glass.topLeft(),
                          source.scaled(glass.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    return out;
}

ZoomGlass::ZoomGlass(ViewerHost& viewer) : viewer_(viewer) {}

bool ZoomGlass::press(ViewportGesture& gesture, Qt::KeyboardModifiers) {
    // Shown in the normal paint cycle.
    viewer_.viewport(gesture.viewport).VisualImg->setPicture(
        withZoomGlass(gesture.pressPicture, gesture.pressPicturePoint));
    return true;
}

void ZoomGlass::move(ViewportGesture& gesture, Qt::KeyboardModifiers, QPoint picturePoint) {
    ViewportImage& image = *viewer_.viewport(gesture.viewport).VisualImg;
    image.setPicture(withZoomGlass(gesture.pressPicture, picturePoint));
    // Paints at once instead of waiting for the event loop, so the glass keeps up with the
    // pointer.
    image.repaint();
}

void ZoomGlass::release(ViewportGesture& gesture, Qt::KeyboardModifiers, QPointF) {
    viewer_.viewport(gesture.viewport).VisualImg->setPicture(gesture.pressPicture);
}

}  // namespace qv
