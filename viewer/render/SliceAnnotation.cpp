/*
 * Turns a rendered slice into the picture a viewport shows, and writes texts, measurements and
 * captions on it. AnnotateImg first settles side and form through annotatedForm, then resamples,
 * and adds text only in the fine form. The drawing functions work on a separate image at a fixed
 * resolution and move it over the caller's bitmap once the painter has ended. They share one font,
 * whose family is process-wide state: loadAnnotationFont must succeed before the first drawing for
 * the bundled family to be used, otherwise a fallback is taken.
 */
#include "viewer/render/SliceAnnotation.h"

#include "viewer/render/AsStoredSlice.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Qt's font database is process-wide; the family registered from DataBase/ is kept with it.
QString& registeredFamily() {
    static QString family;
    return family;
}

// Texts are laid out at 96 pixels per inch whatever the screen.
constexpr int kDotsPerMeter96 = 3780;

// Point sizes become pixels through the image's own resolution, so this must run before a painter
// opens on it: 7 points at 96 per inch are about 9.3 pixels.
QImage atDisplayDpi(QImage image) {
    if (image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
    image.setDotsPerMeterX(kDotsPerMeter96);
    image.setDotsPerMeterY(kDotsPerMeter96);
    return image;
}

// A null image gives a black square, so callers have something to draw on. Proportions are not
// kept: the result is square whatever the source.
QImage resampled(const QImage& image, int side, bool fine) {
    if (image.isNull()) {
        QImage black(side, side, QImage::Format_ARGB32);
        black.fill(QColor(0, 0, 0, 255));
        return black;
    }
    return image.scaled(side, side, Qt::IgnoreAspectRatio, fine ? Qt::SmoothTransformation : Qt::FastTransformation);
}

// Draws text with its top-left corner at (x, y) on a transparent background.
void textOut(QPainter& p, int x, int y, const QString& text) {
    // drawText places the baseline, so the ascent is added to make y the top of the text.
    p.drawText(QPointF(x, y + p.fontMetrics().ascent()), text);
}

void setUpText(QPainter& p, double points, const QColor& colour) {
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(annotationFont(points));
    p.setPen(colour);
    p.setBackgroundMode(Qt::TransparentMode);
}

QString fixed(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

bool loadAnnotationFont(const QString& appFolder) {
    QString folder = appFolder;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const int id = QFontDatabase::addApplicationFont(folder + QStringLiteral("DataBase/") +
                                                     QLatin1String(kAnnotationFontFile));
    // A failed load leaves the family registered earlier, if there is one, in use.
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return false;
    registeredFamily() = families.first();
    return true;
}

QFont annotationFont(double points) {
    const QString family = registeredFamily().isEmpty() ? QStringLiteral("DejaVu Sans") : registeredFamily();
    QFont font(family);
    font.setBold(true);
    font.setPointSizeF(points);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

int annotatedSide(bool FASTSTATE, bool HRFASTDISPSTATE) {
    if (!FASTSTATE) return 768;
    return HRFASTDISPSTATE ? 512 : 384;
}

// The side does not depend on ANOTATESTATE, only the form does: state 0 with FASTSTATE off still
// gives 768, but not fine.
PictureForm annotatedForm(const AnnotationView& view, bool FASTSTATE) {
    return {annotatedSide(FASTSTATE, view.HRFASTDISPSTATE), view.ANOTATESTATE >= 1 && !FASTSTATE};
}

AnnotationTexts annotationTexts(const DICOMdata& d, const AnnotationView& view) {
    AnnotationTexts t;
    // With no decimals the angles are rounded, not cut: 89.6 shows as 90.
    t.angle = QStringLiteral("Angle: ") + fixed(view.VARROTVAL, 0) + QStringLiteral(", ") + fixed(view.ANGLE3D[0], 0) +
              QStringLiteral(", ") + fixed(view.ANGLE3D[1], 0) + QStringLiteral(", ") + fixed(view.ANGLE3D[2], 0);
    t.pan = QStringLiteral("Pan: %1, %2").arg(view.VARPANVAL.X).arg(view.VARPANVAL.Y);
    t.zoom = QStringLiteral("Zoom: ") + fixed(view.VARZOOMVAL, 3);
    t.threshold = QStringLiteral("Thr: %1 / %2").arg(view.LOWDISPTHR).arg(HIGHDISPTHR);
    // Summed in 64 bits, since header value plus offset could overflow 32.
    t.window = QStringLiteral("Window: %1").arg(static_cast<long long>(d.WINDOWWIDTH) + view.VVARWINDOWVAL);
    t.centre = QStringLiteral("Center: %1").arg(static_cast<long long>(d.WINDOWCENTER) + view.VVARCENTERVAL);
    t.timePoint = QStringLiteral("Rep: %1").arg(view.timePosition);
    // The slider counts from 0 and may stand between slices: 4.7 shows as slice 5.
    t.slice = QStringLiteral("Z: %1").arg(static_cast<long long>(std::trunc(view.sliderPosition)) + 1);
    return t;
}

void AnnotateImg(QImage& BMP, const DICOMdata& d, const AnnotationView& view, bool FASTSTATE) {
    const PictureForm form = annotatedForm(view, FASTSTATE);
    // Without the fine form the picture is only resized and carries no text, not even the
    // patient's name.
    if (!form.fine) {
        BMP = resampled(BMP, form.side, false);
        return;
    }
    QImage out = atDisplayDpi(resampled(BMP, form.side, true));
    {
        QPainter p(&out);
        setUpText(p, view.DSPFASTSTATE ? 2 : 7, QColor(255, 255, 0));
        const QFontMetrics fm = p.fontMetrics();
        const int h = fm.height();
        const int W = out.width(), H = out.height();
        textOut(p, 10, 10, QString::fromStdString(d.PATIENTNAME));
        textOut(p, 10, 10 + h, QString::fromStdString(d.STUDYDATE));
        textOut(p, 10, 10 + 2 * h, QString::fromStdString(d.SERIENAME));
        if (view.ANOTATESTATE > 1) {
            // Right-aligned by measured width: on 768 pixels a text 100 wide starts at 658.
            auto right = [&](int y, const QString& text) { textOut(p, W - 10 - fm.horizontalAdvance(text), y, text); };
            const AnnotationTexts t = annotationTexts(d, view);
            right(10, t.angle);
            right(10 + h, t.pan);
            right(10 + 2 * h, t.zoom);
            right(10 + 3 * h, t.threshold);
            // The bottom rows are counted upwards, so the window stands below the centre.
            textOut(p, 10, H - 10 - h, t.window);
            textOut(p, 10, H - 10 - 2 * h, t.centre);
            right(H - 10 - h, t.timePoint);
            right(H - 10 - 2 * h, t.slice);
        }
    }
    BMP = std::move(out);
}

// Scales each axis on its own to the square canvas TextToBGRA draws on, cutting fractions towards
// zero. An empty size gives (0, 0) rather than a division by zero.
QPoint measurementCanvasPoint(QPointF picturePoint, QSize pictureSize) {
    if (pictureSize.isEmpty()) return {};
    return {static_cast<int>(std::trunc(picturePoint.x() * kMeasurementCanvasSide / pictureSize.width())),
            static_cast<int>(std::trunc(picturePoint.y() * kMeasurementCanvasSide / pictureSize.height()))};
}

// XTXT and YTXT are pixels of the measurement canvas, as measurementCanvasPoint gives them,
// because the picture is resampled to that side before drawing. The caller's bitmap therefore
// changes size.
void TextToBGRA(QImage& ABGRA, const QString& VALTEXT, const QString& LABELTXT1, const QString& LABELTXT2, int XTXT,
                int YTXT) {
    QImage out = atDisplayDpi(resampled(ABGRA, kMeasurementCanvasSide, true));
    {
        QPainter p(&out);
        setUpText(p, 9, QColor(255, 0, 0));
        const QFontMetrics fm = p.fontMetrics();
        // Beside its point, but moved back inside the picture where it would run past the right
        // or bottom edge: a measurement taken near an edge must still be readable.
        const int width = std::max({fm.horizontalAdvance(LABELTXT1), fm.horizontalAdvance(VALTEXT),
                                    fm.horizontalAdvance(LABELTXT2)});
        // On a width of 500, a text 80 wide for XTXT 450 starts at 420 instead of 453. The outer
        // max keeps the start of a text wider than the picture visible.
        const int x = std::max(0, std::min(XTXT + 3, out.width() - width));
        const int y = std::max(0, std::min(YTXT + 3, out.height() - 3 * fm.height()));
        textOut(p, x, y, LABELTXT1);
        textOut(p, x, y + fm.height(), VALTEXT);
        textOut(p, x, y + 2 * fm.height(), LABELTXT2);
    }
    ABGRA = std::move(out);
}

// The picture keeps its size here, so both points are in its own pixels. The caption hangs from
// `end`, the ring marks `start`, and the text is not moved back at the edges.
void CaptionToBGRA(QImage& ABGRA, const QString& text, QPoint start, QPoint end) {
    if (ABGRA.isNull()) return;
    QImage out = atDisplayDpi(ABGRA);
    {
        QPainter p(&out);
        setUpText(p, 18, QColor(0, 0, 255));
        textOut(p, end.x() + 5, end.y() + 5, text);
        p.setPen(QPen(QColor(0, 0, 255), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(start, end);
        p.setPen(QPen(QColor(0, 0, 255), 5));
        // No brush, so the picture and the line's end stay visible inside the ring.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(start), 5.0, 5.0);
    }
    ABGRA = std::move(out);
}

}  // namespace qv
