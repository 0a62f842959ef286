/*
 * Draws where the slices of the selected viewports cut each other, marks one patient point in
 * them, and moves sliders so that other series follow one slice. Each operation turns viewports
 * into planes and picture frames with shown(), asks the geometry functions for segments, positions
 * or points, and writes the answers to the viewer state and the pictures. Slider moves come first,
 * with REFLINESTATE held off; showreflines() then redraws the lines, and the cursor crosses go on
 * last, since a refresh renders the pictures anew. VolCoord() stores the ABSLOC that
 * showcursoratpos() reads, so it has to run before it.
 */
#include "viewer/MultiSeriesGeometry.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "viewer/render/SliceRenderer.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ViewerHost.h"
#include "viewer/core/state/PatientCoordinates.h"

namespace qv {

namespace {

// Lines and crosses: yellow, 2 pixels wide, anti-aliased.
void prepareYellowPen(QPainter& painter) {
    QPen pen(QColor(255, 255, 0));
    pen.setWidthF(2.0);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing, true);
}

// A switch held off for a scope and given back on every path.
class SwitchedOff {
public:
    explicit SwitchedOff(bool& flag) : flag_(flag), saved_(flag) { flag_ = false; }
    // The saved value returns rather than true, so scopes can nest: when showreflines() already
    // holds REFLINESTATE off, the inner scope in resetViewsAndRefresh() saves false and gives back
    // false.
    ~SwitchedOff() { flag_ = saved_; }
    SwitchedOff(const SwitchedOff&) = delete;
    SwitchedOff& operator=(const SwitchedOff&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// A switch that its operation turns off while it runs and back on afterwards, whatever happens.
class Running {
public:
    explicit Running(bool& flag) : flag_(flag) { flag_ = false; }
    // Sets true without knowing the earlier value, so the caller must have checked that the flag
    // is on; begun with the flag off, this would switch the feature on.
    ~Running() { flag_ = true; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& flag_;
};

}  // namespace

MultiSeriesGeometry::MultiSeriesGeometry(ViewerHost& viewer, SliceRenderer& renderer)
    : viewer_(viewer), renderer_(renderer) {}

std::vector<int> MultiSeriesGeometry::selectedViewports() const {
    std::vector<int> list;
    for (int k = 0; k < kViewports; ++k)
        if (viewer_.viewport(k).bevelColour() == kBevelBlue) list.push_back(k);
    return list;
}

MultiSeriesGeometry::Shown MultiSeriesGeometry::shown(int k) const {
    const ViewerState& state = viewer_.state();
    const ViewportRecord& view = state.viewports[k];
    const VolumeData& slot = state.VISUALVOL[k];
    // An as-stored picture is framed by the file it was drawn from.
    const AsStoredSliceState& file = renderer_.viewportSlice(k);
    StoredImageGeometry stored = storedImageGeometry(file);
    // With no columns in the as-stored slice's geometry, the slot's own ORIGDIM, XMM and YMM stand
    // in.
    if (stored.columns <= 0) stored = {slot.ORIGDIM[1], slot.ORIGDIM[2], slot.XMM, slot.YMM};
    return Shown{k, ViewportPlane{&slot, view.orientation, view.VimgSld.Position},
                 viewportFrame(state, k, view.orientation, stored)};
}

// Zoom, pan and rotation go back to 1, 0 and 0 for the listed viewports alone, but the refresh
// takes no list and runs even when the list is empty.
void MultiSeriesGeometry::resetViewsAndRefresh(const std::vector<int>& viewports) {
    ViewerState& state = viewer_.state();
    for (int k : viewports) {
        state.VARZOOMVAL[k] = 1.0f;
        state.VARPANVAL[k] = {0, 0};
        state.VARROTVAL[k] = 0.0f;
    }
    // A render, not a move: the refresh's change events neither draw lines nor synchronise.
    SwitchedOff lines(state.REFLINESTATE), sync(state.SYNCSERSTATE);
    viewer_.refreshvisualfrm();
}

// Refreshes with lines and synchronisation held off, then lets showreflines() decide. If the lines
// were just switched off it returns at its first check, and the plain refresh is what takes the
// old lines away.
void MultiSeriesGeometry::refreshOnce() {
    ViewerState& state = viewer_.state();
    {
        SwitchedOff lines(state.REFLINESTATE), sync(state.SYNCSERSTATE);
        viewer_.refreshvisualfrm();
    }
    showreflines();
}

void MultiSeriesGeometry::showreflines() {
    ViewerState& state = viewer_.state();
    if (!state.REFLINESTATE) return;
    const std::vector<int> selected = selectedViewports();
    Running running(state.REFLINESTATE);
    // Has to come before drawLines(): the lines are painted into the pictures themselves, so
    // without new renders the previous lines would stay beside the new ones.
    resetViewsAndRefresh(selected);
    drawLines(selected);
}

// Takes each selected plane as target and draws on it the cut of the others, so with three
// selected viewports a picture gets at most two lines. All planes are gathered before the first
// picture changes.
void MultiSeriesGeometry::drawLines(const std::vector<int>& selected) {
    ViewerState& state = viewer_.state();
    std::vector<Shown> planes;
    for (int k : selected) planes.push_back(shown(k));
    for (const Shown& target : planes) {
        QImage picture = viewer_.viewport(target.k).VisualImg->picture();
        bool drawn = false;
        for (const Shown& source : planes) {
            std::array<float, 6>& entry = state.VISUALVOL[source.k].SLICELOC[target.k];
            // Cleared before any test, so a pair without a common segment, or a viewport paired
            // with itself, leaves zeros and not the ends of an earlier line.
            entry.fill(0);
            if (source.k == target.k) continue;
            const std::optional<std::array<Point3D, 2>> segment = referenceSegment(source.plane, target.plane);
            if (!segment) continue;
            const auto& [a, b] = *segment;
            // Kept in patient space, and stored even if an end has no place in the picture and the
            // line is not drawn.
            entry = {a.X, a.Y, a.Z, b.X, b.Y, b.Z};
            const auto from = picturePointOf(target.plane, target.frame, a, picture.width(), picture.height());
            const auto to = picturePointOf(target.plane, target.frame, b, picture.width(), picture.height());
            if (!from || !to) continue;
            // Lives for one pass of the loop, so no painter is still active on the picture when it
            // is moved into setPicture().
            QPainter painter(&picture);
            prepareYellowPen(painter);
            painter.drawLine(QPointF(from->x, from->y), QPointF(to->x, to->y));
            drawn = true;
        }
        if (drawn) viewer_.viewport(target.k).VisualImg->setPicture(std::move(picture));
    }
}

void MultiSeriesGeometry::SyncSer(int AVPOS) {
    ViewerState& state = viewer_.state();
    if (!state.SYNCSERSTATE || AVPOS < 0 || AVPOS >= kViewports) return;
    Running running(state.SYNCSERSTATE);
    const Shown source = shown(AVPOS);
    bool moved = false;
    {
        // The followers' renders draw no lines; the lines follow once they all have moved.
        SwitchedOff lines(state.REFLINESTATE);
        // The source need not be selected itself; it is skipped here in any case, and the
        // followers come from the selection.
        for (int k : selectedViewports()) {
            if (k == AVPOS) continue;
            const Shown follower = shown(k);
            if (!followsInSync(source.plane, follower.plane)) continue;
            const SliceRange& slider = state.viewports[k].VimgSld;
            const std::optional<double> position =
                syncPosition(source.plane, follower.plane, slider.Max, state.GAPSLICE[AVPOS]);
            // A follower already on its slice is left alone, which spares a repaint and does not
            // count as a move.
            if (!position || *position == slider.Position) continue;
            state.setSlicePosition(k, *position);
            viewer_.viewport(k).VisualImg->repaint();
            moved = true;
        }
    }
    // Stands outside the block because REFLINESTATE must be back on by now, or showreflines()
    // would return at once. With no follower moved, the views are neither reset nor refreshed.
    if (moved) showreflines();
}

void MultiSeriesGeometry::VolCoord(int AVPOS, int X, int Y) {
    if (AVPOS < 0 || AVPOS >= kViewports) return;
    const Shown s = shown(AVPOS);
    const ViewportImage& image = *viewer_.viewport(AVPOS).VisualImg;
    const std::optional<CursorPoint> point = cursorPointAt(s.plane, s.frame, image.width(), image.height(),
                                                           image.picture().width(), image.picture().height(), X, Y);
    if (!point) return;
    VolumeData& slot = viewer_.state().VISUALVOL[AVPOS];
    slot.VOLLOC = point->VOLLOC;
    // A point without a patient position updates VOLLOC alone; ABSLOC then keeps its previous
    // value.
    if (point->ABSLOC) slot.ABSLOC = *point->ABSLOC;
}

void MultiSeriesGeometry::showcursoratpos(int AVPOS, float, float, float) {
    ViewerState& state = viewer_.state();
    if (!state.CURSORLOCSTATE || AVPOS < 0 || AVPOS >= kViewports) return;
    Running running(state.CURSORLOCSTATE);
    const std::vector<int> selected = selectedViewports();
    // The point comes from the slot and not from the three float arguments, which are ignored. A
    // copy is taken, so P stays the same through the refreshes below.
    const Point3D P = state.VISUALVOL[AVPOS].ABSLOC;
    if (!isFinite(P)) return;
    {
        SwitchedOff lines(state.REFLINESTATE);
        resetViewsAndRefresh(selected);
        for (int k : selected) {
            // The viewport that gave the point keeps its slice; the others go to the slice
            // cursorPosition() finds for P, or stay where they are if it finds none.
            if (k == AVPOS) continue;
            if (const std::optional<double> position = cursorPosition(shown(k).plane, P))
                state.setSlicePosition(k, *position);
        }
    }
    showreflines();
    for (int k : selected) {
        // Read again after the slider moves, so that plane and frame match the slice now set.
        const Shown target = shown(k);
        ViewportImage& image = *viewer_.viewport(k).VisualImg;
        QImage picture = image.picture();
        const std::optional<Point2D> c = picturePointOf(target.plane, target.frame, P, picture.width(), picture.height());
        if (!c) continue;
        {
            QPainter painter(&picture);
            prepareYellowPen(painter);
            // Arms of 10 picture pixels: a centre at (100, 50) gives strokes from x 90 to 110 and
            // from y 40 to 60.
            painter.drawLine(QPointF(c->x - 10, c->y), QPointF(c->x + 10, c->y));
            painter.drawLine(QPointF(c->x, c->y - 10), QPointF(c->x, c->y + 10));
        }
        image.setPicture(std::move(picture));
    }
}

void MultiSeriesGeometry::toggle(GeometryToggle which, QAbstractButton& button) {
    ViewerState& state = viewer_.state();
    // A reference into the viewer state, so the flip below takes effect before the icon is drawn
    // and before any render reads the flag.
    bool& flag = which == GeometryToggle::Cursor           ? state.CURSORLOCSTATE
                 : which == GeometryToggle::ReferenceLines ? state.REFLINESTATE
                                                           : state.SYNCSERSTATE;
    flag = !flag;
    button.setIcon(glyph(which, flag));
    if (flag) {
        viewer_.renderViewport(0, RenderPass::Final);
        return;
    }
    if (which == GeometryToggle::Synchronisation) state.GAPSLICE.fill(0);
    refreshOnce();
}

QIcon MultiSeriesGeometry::glyph(GeometryToggle which, bool on) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(on ? QColor(255, 255, 0) : QColor(128, 128, 128));
    pen.setWidthF(3.0);
    painter.setPen(pen);
    switch (which) {
        case GeometryToggle::Cursor:  // a cross
            painter.drawLine(QPointF(4, 16), QPointF(28, 16));
            painter.drawLine(QPointF(16, 4), QPointF(16, 28));
            break;
        case GeometryToggle::ReferenceLines:  // a frame cut by a line
            painter.drawRect(QRectF(5, 5, 22, 22));
            // Both ends lie on the frame's sides, at x 5 and 5 + 22 = 27.
            painter.drawLine(QPointF(5, 19), QPointF(27, 11));
            break;
        case GeometryToggle::Synchronisation:  // two frames side by side, one line through both
            painter.drawRect(QRectF(3, 8, 11, 16));
            painter.drawRect(QRectF(18, 8, 11, 16));
            // Runs at half the frames' height, 8 + 16 / 2 = 16, and passes their outer sides by 2
            // pixels at either end.
            painter.drawLine(QPointF(1, 16), QPointF(31, 16));
            break;
    }
    return QIcon(pixmap);
}

}  // namespace qv
