#include "viewer/CurvePlot.h"

#include <QFile>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "viewer/ViewerHost.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

namespace {

constexpr int kPlotSpan = kCurvePlotRight - kCurvePlotLeft;  // 1024
constexpr int kPlotTop = kCurvePlotLeft;
constexpr int kPlotBottom = kCurvePlotRight;
constexpr float kMiddleLine = 0.5f;
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

// Round half to even, as every position of the plot is rounded.
double roundEven(double v) { return std::nearbyint(v); }
float roundEven(float v) { return std::nearbyintf(v); }

// The scale of the plot; an empty or flat scale puts every point on the middle line instead of
// dividing by zero.
struct Scale {
    float lo = 0, hi = 0;
    float fraction(float v) const {
        const float span = hi - lo;
        if (!(span > 0) || !std::isfinite(span)) return kMiddleLine;
        return (v - lo) / span;
    }
};

// The points of a curve of m values: the first at x 200, the last at 1224. A value that is not
// a number has no point.
std::vector<QPointF> curvePoints(const std::vector<float>& values, const Scale& scale) {
    std::vector<QPointF> points;
    const size_t m = values.size();
    if (m < 2) return points;
    points.reserve(m);
    for (size_t i = 0; i < m; ++i) {
        const float y = kPlotTop + roundEven((1.0f - scale.fraction(values[i])) * kPlotSpan);
        if (!std::isfinite(y)) continue;
        const double x = kCurvePlotLeft + roundEven(static_cast<double>(i) * kPlotSpan / static_cast<double>(m - 1));
        points.emplace_back(x, y);
    }
    return points;
}

// An open Catmull-Rom spline through every point, the two ends included (each end segment
// mirrors its neighbour), sampled about every three pixels.
QPolygonF openSpline(const std::vector<QPointF>& points) {
    QPolygonF spline;
    const size_t n = points.size();
    if (n < 2) return spline;
    spline << points[0];
    for (size_t i = 0; i + 1 < n; ++i) {
        const QPointF p1 = points[i], p2 = points[i + 1];
        const QPointF p0 = i > 0 ? points[i - 1] : 2 * p1 - p2;
        const QPointF p3 = i + 2 < n ? points[i + 2] : 2 * p2 - p1;
        const double length = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
        const int steps = std::max(2, static_cast<int>(length / 3));
        for (int s = 1; s <= steps; ++s) {
            const double t = static_cast<double>(s) / steps, t2 = t * t, t3 = t2 * t;
            spline << 0.5 * ((2 * p1) + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                             (3 * p1 - p0 - 3 * p2 + p3) * t3);
        }
    }
    return spline;
}

// A wide pen's outline of a long, jagged path overlaps itself everywhere and fills slowly; short
// runs with round caps draw the same opaque line in a fraction of the time.
void strokeInPieces(QPainter& painter, const QPolygonF& path, const QPen& pen) {
    constexpr qsizetype kPiece = 16;
    painter.setPen(pen);
    for (qsizetype first = 0; first + 1 < path.size(); first += kPiece)
        painter.drawPolyline(path.constData() + first, static_cast<int>(std::min(kPiece + 1, path.size() - first)));
}

// One curve: discs at the points, the red polyline, then the spline in black and its colour.
void drawCurve(QPainter& painter, const std::vector<QPointF>& points, const QColor& disc, const QColor& line) {
    if (points.size() < 2) return;
    painter.setPen(Qt::NoPen);
    for (const QPointF& p : points) {
        painter.setBrush(Qt::black);
        painter.drawEllipse(p, 8, 8);
        painter.setBrush(disc);
        painter.drawEllipse(p, 6, 6);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 0, 0, 200), 1));
    painter.drawPolyline(QPolygonF(QList<QPointF>(points.begin(), points.end())));
    const QPolygonF spline = openSpline(points);
    strokeInPieces(painter, spline, QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    strokeInPieces(painter, spline, QPen(line, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// A region outline (picture pixels, its last entry standing for the first) drawn and filled on a
// layer of the picture's size, enlarged to the canvas and laid over it at 96 of 255.
void drawOutline(QPainter& painter, const std::vector<VPoint>& outline, QSize pictureSize, const QColor& colour) {
    if (outline.size() < 2 || pictureSize.isEmpty()) return;
    QPolygonF polygon;
    for (const VPoint& v : outline) polygon << QPointF(v.X + 0.5, v.Y + 0.5);
    polygon.back() = polygon.front();
    QImage layer(pictureSize, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        p.setBrush(colour);
        p.drawPolygon(polygon, Qt::WindingFill);
    }
    painter.save();
    painter.setOpacity(96.0 / 255.0);
    painter.drawImage(0, 0, layer.scaled(kCurvePlotSize, kCurvePlotSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.restore();
}

QRawFont loadFont(const QString& path, int pixels) {
    QRawFont font;
    if (QFile::exists(path)) font.loadFromFile(path, pixels, QFont::PreferFullHinting);
    if (!font.isValid()) throw CurvePlotFontError("Cannot read the font " + path.toStdString());
    return font;
}

// The alpha of a shadow spread by a box blur of the given radius, across then down.
void blurAlpha(QImage& image, int radius) {
    const int w = image.width(), h = image.height(), window = 2 * radius + 1;
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    auto pass = [&](int count, int length, auto pixel) {
        for (int j = 0; j < count; ++j) {
            for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = qAlpha(*pixel(j, i));
            int sum = 0;
            for (int i = -radius; i < length + radius; ++i) {
                if (i + radius < length) sum += line[static_cast<size_t>(i + radius)];
                if (i - radius - 1 >= 0) sum -= line[static_cast<size_t>(i - radius - 1)];
                if (i >= 0 && i < length) *pixel(j, i) = qRgba(0, 0, 0, sum / window);
            }
        }
    };
    auto at = [&](int y, int x) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; };
    pass(h, w, [&](int y, int x) { return at(y, x); });
    pass(w, h, [&](int x, int y) { return at(y, x); });
}

// Text centred on centreX with its top at top, after its black shadow 5 pixels right and down,
// blurred with radius 5.
void drawText(QPainter& painter, const QRawFont& font, const QString& text, const QColor& colour, double centreX,
              double top) {
    QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    double width = 0;
    for (const QPointF& a : advances) {
        positions << QPointF(width, 0);
        width += a.x();
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    const double left = centreX - width / 2;
    const double baseline = top + font.ascent();
    constexpr int kShadowOffset = 5, kShadowRadius = 5, kPad = 2 * kShadowRadius;
    const int height = static_cast<int>(std::ceil(font.ascent() + font.descent()));
    QImage shadow(static_cast<int>(std::ceil(width)) + 2 * kPad, height + 2 * kPad, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter s(&shadow);
        s.setRenderHint(QPainter::TextAntialiasing);
        s.setPen(Qt::black);
        s.drawGlyphRun(QPointF(kPad, kPad + font.ascent()), run);
    }
    blurAlpha(shadow, kShadowRadius);
    painter.drawImage(QPointF(left - kPad + kShadowOffset, top - kPad + kShadowOffset), shadow);
    painter.setPen(colour);
    painter.drawGlyphRun(QPointF(left, baseline), run);
}

// Axes, value ticks with five labels from hi down to lo, frame ticks of n frames labelled every
// fifth, and the title.
void drawFrame(QPainter& painter, const Scale& scale, size_t n, const QString& title, const QRawFont& labels,
               const QRawFont& titleFont) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kYellow, 1));
    for (int d = -2; d <= 2; ++d) {
        painter.drawLine(QPointF(kCurvePlotLeft, kPlotBottom + d), QPointF(kCurvePlotRight, kPlotBottom + d));
        painter.drawLine(QPointF(kCurvePlotLeft + d, kPlotTop), QPointF(kCurvePlotLeft + d, kPlotBottom));
    }
    for (int i = 0; i <= 20; ++i) {
        const double y = kPlotTop + roundEven(i * static_cast<double>(kPlotSpan) / 20.0);
        painter.drawLine(QPointF(175, y), QPointF(kCurvePlotLeft, y));
        if (i % 5) continue;
        painter.drawLine(QPointF(175, y - 1), QPointF(kCurvePlotLeft, y - 1));
        painter.drawLine(QPointF(175, y + 1), QPointF(kCurvePlotLeft, y + 1));
        const float value = scale.hi - std::fabs(static_cast<float>(i) * (scale.hi - scale.lo) / 20.0f);
        drawText(painter, labels, QString::number(value, 'f', 2), kYellow, 120, y - 12);
        painter.setPen(QPen(kYellow, 1));
    }
    for (size_t i = 0; i < n; ++i) {
        const float x = kCurvePlotLeft + roundEven(static_cast<float>(i) * kPlotSpan / static_cast<float>(n - 1));
        painter.drawLine(QPointF(x, kPlotBottom), QPointF(x, kPlotBottom + 25));
        if (i % 5) continue;
        painter.drawLine(QPointF(x - 1, kPlotBottom), QPointF(x - 1, kPlotBottom + 25));
        painter.drawLine(QPointF(x + 1, kPlotBottom), QPointF(x + 1, kPlotBottom + 25));
        drawText(painter, labels, QString::number(i), kYellow, x, kPlotBottom + 50);
        painter.setPen(QPen(kYellow, 1));
    }
    drawText(painter, titleFont, title, kRed, kCurvePlotSize / 2.0, 100);
}

// The smallest and largest value, from 1e9 and -1e9; values that are not numbers change neither.
std::pair<float, float> valueRange(const std::vector<float>& values) {
    float lo = 1e9f, hi = -1e9f;
    for (float v : values) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    return {lo, hi};
}

// The drawn contour of the slot: its points with both coordinates set, in list order, and one
// entry more, which the outline drawing closes with the first point.
std::vector<VPoint> contourOutline(const std::vector<VPoint>& VOI) {
    std::vector<VPoint> outline;
    for (const VPoint& p : VOI)
        if (p.X != 0 && p.Y != 0) outline.push_back(p);
    outline.push_back({});
    return outline;
}

}  // namespace

void CurvePlot::PlotCurve(const std::vector<float>& SER1BUFF, const QString& TITLESTR, QImage& DESTBGRA, int AVPOS,
                          bool VOLVOISTATE) {
    // Fewer than two values have no frame axis: no plot.
    if (SER1BUFF.size() < 2 || AVPOS < 0 || AVPOS >= kViewports) return;
    ViewerState& state = viewer_.state();
    ViewportPanel& panel = viewer_.viewport(AVPOS);
    VolumeData& slot = state.VISUALVOL[static_cast<size_t>(AVPOS)];
    const size_t c = static_cast<size_t>(std::clamp(slot.VOLVOICNT, 0, kVoiCount - 1));
    slot.VOLVOI[c] = SER1BUFF;
    std::tie(slot.VOLVOISTATS[c][0], slot.VOLVOISTATS[c][1]) = valueRange(SER1BUFF);
    slot.VOIDATA[c] = contourOutline(slot.VOI);

    Scale scale{slot.VOLVOISTATS[c][0], slot.VOLVOISTATS[c][1]};
    if (VOLVOISTATE) {
        slot.VOISLICENB = static_cast<float>(state.viewports[static_cast<size_t>(AVPOS)].VimgSld.Position);
        scale = {1e8f, -1e9f};
        for (size_t k = 0; k <= c; ++k) {
            scale.lo = std::min(scale.lo, slot.VOLVOISTATS[k][0]);
            scale.hi = std::max(scale.hi, slot.VOLVOISTATS[k][1]);
        }
    }
    const QRawFont labels = loadFont(appFolder_ + QLatin1String(kCurveLabelFont), 24);
    const QString titleFile = appFolder_ + QLatin1String(kCurveTitleFont);
    const QRawFont titleFont =
        loadFont(QFile::exists(titleFile) ? titleFile : appFolder_ + QLatin1String(kCurveTitleStandInFont), 48);

    QImage plot = DESTBGRA.isNull()
                      ? QImage(kCurvePlotSize, kCurvePlotSize, QImage::Format_ARGB32_Premultiplied)
                      : DESTBGRA.scaled(kCurvePlotSize, kCurvePlotSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (DESTBGRA.isNull()) plot.fill(Qt::black);
    {
        QPainter painter(&plot);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Whole coordinates are pixel centres: one-pixel lines stay one pixel wide.
        painter.translate(0.5, 0.5);
        if (!VOLVOISTATE) {
            drawCurve(painter, curvePoints(SER1BUFF, scale), kRed, kYellow);
        } else {
            const QSize pictureSize = panel.VisualImg->picture().size();
            for (size_t k = 0; k <= c; ++k) {
                drawCurve(painter, curvePoints(slot.VOLVOI[k], scale), kRegionCurveColours[k], kRegionCurveColours[k]);
                drawOutline(painter, slot.VOIDATA[k], pictureSize, kRegionCurveColours[k]);
            }
        }
        drawFrame(painter, scale, SER1BUFF.size(), TITLESTR, labels, titleFont);
    }
    DESTBGRA = std::move(plot);

    if (VOLVOISTATE) {
        if (slot.VOLVOICNT < kVoiCount - 1)
            ++slot.VOLVOICNT;
        else
            ClearVoi(slot);
    }
}

}  // namespace qv
