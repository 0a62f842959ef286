/*
 * Redraws the picture through one transform into a fresh image, which replaces the caller's only
 * after the painter has finished with it.
 */
#include "manager/render/BgraAffine.h"

#include <QPainter>
#include <QTransform>

namespace qv {

void BGRAAffine(QImage& ABGRA, float AROT, float AZOOM, QPoint APAN) {
    if (AROT == 0.0f && AZOOM == 1.0f && APAN.isNull()) return;
    if (ABGRA.isNull()) return;
    QImage out(ABGRA.size(), QImage::Format_ARGB32);
    out.fill(QColor(0, 0, 0, 255));
    const double cx = ABGRA.width() / 2.0, cy = ABGRA.height() / 2.0;
    QTransform t;
    // Qt applies the last call first: centre to origin, scale, rotate, then back with the pan,
    // which is therefore neither scaled nor turned.
    t.translate(cx + APAN.x(), cy + APAN.y());
    t.rotate(AROT);
    t.scale(AZOOM, AZOOM);
    t.translate(-cx, -cy);
    {
        QPainter p(&out);
        p.setTransform(t);
        p.drawImage(0, 0, ABGRA);
    }
    ABGRA = std::move(out);
}

}  // namespace qv
