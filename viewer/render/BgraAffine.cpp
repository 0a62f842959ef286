/*
 * Redraws a bitmap through the view transform into a new one, then replaces the original.
 */
#include "viewer/render/BgraAffine.h"

#include <QPainter>
#include <QTransform>

#include "viewer/core/geometry/ViewportGeometry.h"

namespace qv {

void BGRAAffine(QImage& ABGRA, float AROT, float AZOOM, QPoint APAN) {
    const VPoint pan{APAN.x(), APAN.y()};
    if (untouchedView(AROT, AZOOM, pan) || ABGRA.isNull()) return;
    const Affine2D m = viewTransform(AROT, AZOOM, pan, ABGRA.width(), ABGRA.height());
    QImage out(ABGRA.size(), QImage::Format_ARGB32);
    out.fill(QColor(0, 0, 0, 255));
    {
        // The inner scope ends the painter before its image is moved out.
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The painter's pixel centres sit at +½ as the geometry's do.
        p.setTransform(QTransform(m.a, m.c, m.b, m.d, m.tx, m.ty));
        p.drawImage(0, 0, ABGRA);
    }
    ABGRA = std::move(out);
}

}  // namespace qv
