/*
 * Turns mouse events on the viewport images into tool gestures, window and pan changes, resets and
 * fusions. The left button's state is a single gesture_ and pressedImage_ for all viewports, while
 * drags_ and windowDrafts_ are kept per viewport, so right and middle drags run independently of
 * the tools. A press records the start, moves act only on what a press on the same image recorded,
 * and the release clears that record. Window and pan drags write their values into the viewer
 * state and then ask the host to render.
 */
#include "viewer/ViewportMouse.h"

#include <cmath>

#include "viewer/render/SliceRenderer.h"
#include "viewer/ViewportDrops.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "dialogs/Prompter.h"
#include "viewer/ViewerHost.h"
#include "viewer/core/geometry/ViewportGeometry.h"

namespace qv {

namespace {

// Case counts: 'V' is in the set, 'v' is not. leftPress refuses these tools while the view is
// rotated.
bool isContourLetter(QChar letter) {
    return letter == u'V' || letter == u'E' || letter == u'I' || letter == u'e' || letter == u'i';
}

// A tie goes to the even neighbour in the default rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
QPoint roundedHalfToEven(QPointF p) {
    return {static_cast<int>(std::nearbyint(p.x())), static_cast<int>(std::nearbyint(p.y()))};
}

// One step of a window drag: 5 times the factor, in single precision, truncated.
int32_t dragStep(float factor) { return static_cast<int32_t>(std::trunc(5.0f * factor)); }

}  // namespace

ViewportMouse::ViewportMouse(ViewerHost& viewer) : viewer_(viewer), state_(viewer.state()) {}

void ViewportMouse::setTool(QChar letter, std::unique_ptr<PanelTool> tool) { tools_[letter] = std::move(tool); }

PanelTool* ViewportMouse::toolOf(QChar letter) const {
    const auto found = tools_.find(letter);
    return found == tools_.end() ? nullptr : found->second.get();
}

std::optional<QPointF> ViewportMouse::pictureAt(int k, QPoint pos) const {
    const ViewportImage& image = *viewer_.viewport(k).VisualImg;
    const QImage& picture = image.picture();
    if (picture.width() <= 0 || picture.height() <= 0 || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    // The pixel's corner, as the tools measure.
    const Point2D p = picturePoint(image.width(), image.height(), picture.width(), picture.height(),
                                   {static_cast<double>(pos.x()), static_cast<double>(pos.y())});
    return QPointF(p.x, p.y);
}

// Clears the image press too, so a later release neither reaches the tool nor asks for a fusion;
// right and middle drags go on.
void ViewportMouse::endGesture(int k) {
    if (gesture_ && (k < 0 || gesture_->viewport == k)) gesture_.reset();
    if (pressedImage_ && (k < 0 || *pressedImage_ == k)) pressedImage_.reset();
}

void ViewportMouse::forgetDrags() {
    gesture_.reset();
    pressedImage_.reset();
    // With the flags gone, a late release of the right or middle button returns at once in
    // dragRelease, without a render.
    drags_ = {};
    for (std::optional<DraftRendering>& draft : windowDrafts_) draft.reset();
}

void ViewportMouse::press(int k, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) {
    if (button == Qt::LeftButton) leftPress(k, modifiers, pos);
    if (button == Qt::RightButton) rightPress(k, pos);
    if (button == Qt::MiddleButton) middlePress(k, pos);
}

void ViewportMouse::leftPress(int k, Qt::KeyboardModifiers modifiers, QPoint pos) {
    // Whatever gesture a lost release left behind ends with this press.
    gesture_.reset();
    // Every left press drags its image, also one that the checks below cut short.
    pressedImage_ = k;
    const bool alt = modifiers & Qt::AltModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (alt && ctrl) {
        resetrotzoompan(k);
        return;
    }
    // Ctrl+left captures the view as it is, oblique angles included.
    if (!ctrl) viewer_.Reset3DAngle(k);
    const QChar letter = QLatin1Char(state_.viewports[k].tool);
    const bool plane = state_.viewports[k].orientation != ViewportOrientation::AsStored;
    // The voxel time curve and the contours cannot undo a turned and panned view.
    if (letter == u'U' && state_.VISUALVOL[k].TDIM > 1 && alt && plane && state_.VARROTVAL[k] != 0 &&
        !(state_.VARPANVAL[k] == VPoint{})) {
        resetpan(k);
        return;
    }
    if (isContourLetter(letter) && state_.VARROTVAL[k] != 0) {
        resetrot(k);
        return;
    }
    const std::optional<QPointF> at = pictureAt(k, pos);
    if (!at) return;  // no picture, no point to start from
    ViewportGesture gesture;
    gesture.viewport = k;
    gesture.tool = letter;
    gesture.pressPicture = viewer_.viewport(k).VisualImg->picture();
    gesture.control = pos;
    gesture.pressPicturePoint = roundedHalfToEven(*at);
    // The tool works on the local gesture, so gesture() still gives null during its press. On
    // false the local one is dropped, but pressedImage_ stays set.
    if (PanelTool* tool = toolOf(letter); tool && !tool->press(gesture, modifiers)) return;
    gesture_ = std::move(gesture);
}

void ViewportMouse::rightPress(int k, QPoint pos) {
    // The draft begins before the render below, so that the press is already drawn in fast
    // display.
    windowDrafts_[k].emplace(state_);
    endDraftOnThrow(windowDrafts_[k], [&] {
        // Right and middle drags share one look per viewport: the first button down begins it, and
        // dragRelease ends it with the last one up.
        if (!drags_[k]) viewer_.beginDragLook(k);
        drags_[k] |= Qt::RightButton;
        state_.CURPOSX[k] = pos.x();
        state_.CURPOSY[k] = pos.y();
        viewer_.renderViewport(k, RenderPass::Draft);
    });
}

void ViewportMouse::middlePress(int k, QPoint pos) {
    if (!drags_[k]) viewer_.beginDragLook(k);
    drags_[k] |= Qt::MiddleButton;
    state_.CURPOSX[k] = pos.x();
    state_.CURPOSY[k] = pos.y();
    viewer_.renderViewport(k, RenderPass::Draft);
}

void ViewportMouse::move(int k, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers, QPoint pos) {
    state_.VFRMPOS = k;
    if (pressedImage_ == k && !(held & Qt::LeftButton)) pressedImage_.reset();  // its release went elsewhere
    if (gesture_ && gesture_->viewport == k) {
        if (!(held & Qt::LeftButton)) {
            gesture_.reset();  // its release went elsewhere
        } else if (PanelTool* tool = toolOf(gesture_->tool)) {
            // The tool comes from the letter kept at the press, so a change of the viewport's tool
            // during the drag does not redirect the moves.
            gesture_->control = pos;
            if (const std::optional<QPointF> at = pictureAt(k, pos))
                tool->move(*gesture_, modifiers, roundedHalfToEven(*at));
        }
    }
    // A held button is not enough: it may have gone down elsewhere, and then no press on this
    // image has set the start position.
    if ((held & Qt::RightButton) && (drags_[k] & Qt::RightButton))
        endDraftOnThrow(windowDrafts_[k], [&] { rightStep(k, modifiers, pos); });
    if ((held & Qt::MiddleButton) && (drags_[k] & Qt::MiddleButton)) middleStep(k, pos);
}

// Only the direction of a move counts, not its length: a factor of 1.5 gives 7.5, cut to 7, for 1
// pixel as for 30. A factor of 0.1 gives 0.5, cut to 0, and changes nothing.
void ViewportMouse::rightStep(int k, Qt::KeyboardModifiers modifiers, QPoint pos) {
    const int dx = pos.x() - state_.CURPOSX[k];
    const int dy = pos.y() - state_.CURPOSY[k];
    if (modifiers & Qt::ShiftModifier) {
        int32_t& threshold = state_.LOWDISPTHR[k];
        const int32_t s = dragStep(state_.CENTERFACT[k]);
        if (dy > 0) threshold += s;
        if (dy < 0) threshold -= s;
        const std::string& modality = state_.VISUALVOL[k].MODALITY;
        // A CT threshold of -2045 lowered by 7 would be -2052 and stops at -2048. Modalities other
        // than these two have no floor here.
        if (modality == "CT" && threshold < -2048) threshold = -2048;
        if (modality == "MR" && threshold < 0) threshold = 0;
    } else {
        const int32_t sc = dragStep(state_.CENTERFACT[k]);
        const int32_t sw = dragStep(state_.WINDOWFACT[k]);
        if (dy > 0) state_.VVARCENTERVAL[k] += sc;
        if (dy < 0) state_.VVARCENTERVAL[k] -= sc;
        if (dx > 0) state_.VVARWINDOWVAL[k] += sw;
        if (dx < 0) state_.VVARWINDOWVAL[k] -= sw;
    }
    // Both renders show the one plane with a new window or threshold: it is projected once.
    const SliceRenderer::ProjectionReuse reuse(viewer_.renderer());
    viewer_.renderViewport(k, RenderPass::Draft);
    viewer_.renderViewport(k, RenderPass::Final);
    // The next step measures from this position, whereas middleStep leaves its start where it was.
    state_.CURPOSX[k] = pos.x();
    state_.CURPOSY[k] = pos.y();
}

void ViewportMouse::middleStep(int k, QPoint pos) {
    // The pan is the distance from this drag's press point.
    state_.VARPANVAL[k] = {pos.x() - state_.CURPOSX[k], pos.y() - state_.CURPOSY[k]};
    viewer_.renderViewport(k, RenderPass::Draft);
}

void ViewportMouse::release(int k, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos) {
    if (button == Qt::LeftButton) {
        const bool dragged = pressedImage_ == k;
        if (dragged) pressedImage_.reset();
        if (gesture_ && gesture_->viewport == k) {
            // Moved out and cleared before the tool runs, so that an event handled meanwhile finds
            // no live gesture.
            ViewportGesture gesture = std::move(*gesture_);
            gesture_.reset();
            gesture.control = pos;
            if (PanelTool* tool = toolOf(gesture.tool))
                if (const std::optional<QPointF> at = pictureAt(k, pos)) tool->release(gesture, modifiers, *at);
        }
        // Let go over another viewport's image, the press is also a drop of this viewport there,
        // whether or not it opened a gesture.
        if (dragged) viewportReleasedAt(viewer_, k, viewer_.viewport(k).VisualImg->mapToGlobal(pos));
        return;
    }
    if (button == Qt::RightButton || button == Qt::MiddleButton) dragRelease(k, button, pos);
}

void ViewportMouse::dragRelease(int k, Qt::MouseButton button, QPoint pos) {
    // Only a drag that a press on this image started is released.
    if (!(drags_[k] & button)) return;
    drags_[k] &= ~Qt::MouseButtons(button);
    // The pan drag renders at the switches it found; the window drag's draft ends with it.
    if (button == Qt::RightButton) windowDrafts_[k].reset();
    state_.CURPOSX[k] = pos.x();
    state_.CURPOSY[k] = pos.y();
    if (!drags_[k]) viewer_.endDragLook(k);
    viewer_.renderViewport(k, RenderPass::Final);
    refreshfusedvol();
}

void ViewportMouse::resetrotzoompan(int k) {
    state_.VARZOOMVAL[k] = 1.0f;
    state_.VARROTVAL[k] = 0;
    state_.VARPANVAL[k] = {};
    viewer_.renderViewport(k, RenderPass::Final);
}

// leftPress returns after this reset, so the tool needs a new press. Zoom and pan stay as they
// are.
void ViewportMouse::resetrot(int k) {
    viewer_.prompter().showWarning(
        QStringLiteral("Can not perform process with these Rotations settings! Resetting Rotations..."));
    state_.VARROTVAL[k] = 0;
    viewer_.renderViewport(k, RenderPass::Final);
}

// Reached for tool 'U' with Alt on a volume of several frames in a plane orientation, when the
// view is both rotated and panned; either one alone passes. The rotation stays.
void ViewportMouse::resetpan(int k) {
    viewer_.prompter().showWarning(QStringLiteral("Can not perform process with these Pan settings! Resetting Pan..."));
    state_.VARPANVAL[k] = {};
    viewer_.renderViewport(k, RenderPass::Final);
}

// Covers all viewports, so the one just released is rendered a second time if it has an overlay
// itself.
void ViewportMouse::refreshfusedvol() {
    for (int k = 0; k < kViewports; ++k)
        if (state_.FUSEDVOL[k].LOADEDSTATE) viewer_.renderViewport(k, RenderPass::Final);
}

}  // namespace qv
