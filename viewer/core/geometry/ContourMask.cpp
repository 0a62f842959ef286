#include "viewer/core/geometry/ContourMask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace qv {

namespace {

// A cell index along an axis of n cells for coordinate v, clamped to the axis.
int32_t cellOf(double v, int32_t n) {
    return static_cast<int32_t>(std::clamp(std::floor(v), 0.0, static_cast<double>(n - 1)));
}

// The part of segment a-b inside [0, w] x [0, h] (Liang-Barsky); nothing when it misses.
std::optional<std::pair<Point2D, Point2D>> clippedSegment(Point2D a, Point2D b, double w, double h) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x, w - a.x, a.y, h - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    return std::pair{Point2D{a.x + t0 * dx, a.y + t0 * dy}, Point2D{a.x + t1 * dx, a.y + t1 * dy}};
}

// Marks every cell that the segment a-b passes through, one axis step at a time.
void markSegment(PlaneMask& mask, Point2D a, Point2D b) {
    const auto clipped = clippedSegment(a, b, mask.columns, mask.rows);
    if (!clipped) return;
    const auto [from, to] = *clipped;
    int32_t cx = cellOf(from.x, mask.columns), cy = cellOf(from.y, mask.rows);
    const int32_t ex = cellOf(to.x, mask.columns), ey = cellOf(to.y, mask.rows);
    const double dx = to.x - from.x, dy = to.y - from.y;
    const int32_t sx = ex > cx ? 1 : -1, sy = ey > cy ? 1 : -1;
    constexpr double kNever = HUGE_VAL;
    // The segment's parameter at the next cell border on each axis, and between two borders.
    double nextX = dx != 0 ? ((sx > 0 ? cx + 1 : cx) - from.x) / dx : kNever;
    double nextY = dy != 0 ? ((sy > 0 ? cy + 1 : cy) - from.y) / dy : kNever;
    const double stepX = dx != 0 ? 1 / std::abs(dx) : kNever, stepY = dy != 0 ? 1 / std::abs(dy) : kNever;
    auto mark = [&] { mask.cells[static_cast<size_t>(cy) * static_cast<size_t>(mask.columns) + cx] = 1; };
    mark();
    // Exactly one axis moves per step, so the end cell is reached after this many steps.
    for (int32_t steps = std::abs(ex - cx) + std::abs(ey - cy); steps > 0; --steps) {
        const bool alongX = cx != ex && (cy == ey || nextX <= nextY);
        if (alongX) {
            cx += sx;
            nextX += stepX;
        } else {
            cy += sy;
            nextY += stepY;
        }
        mark();
    }
}

// A crossing of an edge with a row's centre line: where, and +1 upwards, -1 downwards.
struct Crossing {
    double x;
    int winding;
};

// Marks the cells whose centres the polygon encloses with a winding number other than 0.
void fillEnclosed(PlaneMask& mask, const std::vector<Point2D>& outline) {
    std::vector<std::vector<Crossing>> crossings(static_cast<size_t>(mask.rows));
    const size_t n = outline.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        const Point2D a = outline[i], b = outline[i + 1];
        if (a.y == b.y) continue;
        const int winding = a.y < b.y ? 1 : -1;
        const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
        // Rows whose centre r + 0.5 lies in [lo, hi), within the plane.
        const double first = std::clamp(std::ceil(lo - 0.5), 0.0, static_cast<double>(mask.rows));
        const double last = std::clamp(std::ceil(hi - 0.5), 0.0, static_cast<double>(mask.rows));
        for (auto r = static_cast<int32_t>(first); r < static_cast<int32_t>(last); ++r) {
            const double y = r + 0.5;
            crossings[static_cast<size_t>(r)].push_back({a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), winding});
        }
    }
    for (int32_t r = 0; r < mask.rows; ++r) {
        std::vector<Crossing>& row = crossings[static_cast<size_t>(r)];
        std::sort(row.begin(), row.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
        int winding = 0;
        for (size_t i = 0; i + 1 < row.size(); ++i) {
            winding += row[i].winding;
            if (winding == 0) continue;
            // Cells whose centre c + 0.5 lies in [row[i].x, row[i + 1].x).
            const double first = std::clamp(std::ceil(row[i].x - 0.5), 0.0, static_cast<double>(mask.columns));
            const double last = std::clamp(std::ceil(row[i + 1].x - 0.5), 0.0, static_cast<double>(mask.columns));
            uint8_t* cells = mask.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(mask.columns);
            std::fill(cells + static_cast<size_t>(first), cells + static_cast<size_t>(last), uint8_t{1});
        }
    }
}

}  // namespace

PlaneMask rasterizeContour(const std::vector<Point2D>& outline, int32_t columns, int32_t rows) {
    PlaneMask mask(columns, rows);
    if (outline.empty() || mask.cells.empty()) return mask;
    for (const Point2D& p : outline)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return mask;
    std::vector<Point2D> closed = outline;
    closed.push_back(outline.front());
    fillEnclosed(mask, closed);
    for (size_t i = 0; i + 1 < closed.size(); ++i) markSegment(mask, closed[i], closed[i + 1]);
    return mask;
}

PlaneMask contourMask(const PictureFrame& frame, const std::vector<VPoint>& contour, int32_t pictureWidth,
                      int32_t pictureHeight, int32_t columns, int32_t rows) {
    std::vector<Point2D> outline;
    outline.reserve(contour.size());
    for (const VPoint& p : contour) {
        const std::optional<Point2D> plane =
            planePointOfPicture(frame, {p.X + 0.5, p.Y + 0.5}, pictureWidth, pictureHeight);
        if (!plane) return PlaneMask(columns, rows);
        outline.push_back(*plane);
    }
    return rasterizeContour(outline, columns, rows);
}

}  // namespace qv
