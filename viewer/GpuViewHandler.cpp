/*
 * Turns the mouse, wheel and drop events of one 3D view into changes of the viewport's slot in the
 * shared viewer state or of its camera, then asks the view to repaint. A press stores the point
 * twice: GMOUSE is where rotation measures from, GMOUSEPT where window and pan drags do. Each drag
 * step compares the mouse with its stored point and then overwrites it, so a step is relative to
 * the event before. The release puts -1 in GMOUSE's Y, and plain moves turn nothing until the next
 * press.
 */
#include "viewer/GpuViewHandler.h"

#include <QDropEvent>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

#include "gpu/GlUtilities.h"
#include "gpu/GpuVolume.h"
#include "viewer/FilmInterface.h"
#include "viewer/SeriesList.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ViewerGpuVolumes.h"
#include "viewer/ViewerHost.h"

namespace qv {

namespace {

// The camera distance of the wheel: from close enough to fill the view to far enough to see
// the volume small.
constexpr float kNearestDistance = 0.75f, kFarthestDistance = 40.0f;

}  // namespace

// The view is the handler's QObject parent and deletes it, so it must exist before the handler is
// made.
GpuViewHandler::GpuViewHandler(ViewerHost& viewer, int viewport)
    : QObject(viewer.VIEWGPU(viewport)), viewer_(viewer), v_(viewport) {
    viewer.VIEWGPU(viewport)->installEventFilter(this);
    viewer.VIEWGPU(viewport)->setAcceptDrops(true);
}

// True keeps an event from the view itself; false lets the rest, such as paint and resize, reach
// it. Each cast relies on the event type of its case.
bool GpuViewHandler::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            MouseDown(static_cast<QMouseEvent*>(event)->position().toPoint(),
                      static_cast<QMouseEvent*>(event)->modifiers());
            return true;
        case QEvent::MouseButtonDblClick:
            // Qt's second press: a press, then the enlargement the 2D image gives.
            MouseDown(static_cast<QMouseEvent*>(event)->position().toPoint(),
                      static_cast<QMouseEvent*>(event)->modifiers());
            viewer_.VisualImgDblClick(v_);
            return true;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            MouseMove(e->buttons(), e->modifiers(), e->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease:
            MouseUp(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::Wheel:
            MouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        // Series lines only: another viewport's picture is no series.
        case QEvent::DragEnter:
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (isSeriesDrag(e->mimeData())) e->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            // A foreign drop is swallowed but not accepted.
            if (!isSeriesDrag(e->mimeData())) return true;
            e->acceptProposedAction();
            // The viewport keeps its mode: the view shows the new series as its rebuild left it.
            viewer_.dropSeries(v_);
            return true;
        }
        default: return false;
    }
}

void GpuViewHandler::MouseDown(QPoint at, Qt::KeyboardModifiers modifiers) {
    ViewerState& state = viewer_.state();
    state.GMOUSE[v_] = {at.x(), at.y()};
    state.GMOUSEPT[v_] = {at.x(), at.y()};
    // Both points are stored before the capture, so a drag that follows a Ctrl press still has its
    // start.
    if (modifiers & Qt::ControlModifier) captureForFilming();
}

void GpuViewHandler::captureForFilming() {
    FilmInterface* film = viewer_.film();
    // A view that is no OpenGL widget has no frame to read back, and the capture ends silently.
    auto* view = qobject_cast<QOpenGLWidget*>(viewer_.VIEWGPU(v_));
    if (!film || !view) return;
    // A full film reads nothing back; it shows its own message.
    if (film->FILMPOS() >= kFilmCapacity) {
        film->FilmAddPicture(QImage(), v_);
        return;
    }
    QImage picture;
    gpu::SAVEGLTOBGRA(picture, *view);
    film->FilmAddPicture(picture, v_);
}

// The order decides: Shift with the right button comes first, then the middle button. The right
// button without Shift falls through to the rotation.
void GpuViewHandler::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint at) {
    if ((buttons & Qt::RightButton) && (modifiers & Qt::ShiftModifier))
        windowDrag(at);
    else if (buttons & Qt::MiddleButton)
        pan(at);
    else if (viewer_.state().GMOUSE[v_].Y >= 0)
        rotate(at);
}

void GpuViewHandler::windowDrag(QPoint at) {
    ViewerState& state = viewer_.state();
    // One step per event, whatever the distance moved: the rebuilds follow the events.
    const auto lowStep = static_cast<int32_t>(std::trunc(10 * state.CENTERFACT[v_]));
    // Truncated to whole units: a CENTERFACT of 0.25 gives a low step of 2 (from 2.5) and a width
    // step of 5.
    const auto widthStep = static_cast<float>(std::trunc(20 * state.CENTERFACT[v_]));
    const VPoint last = state.GMOUSEPT[v_];
    int32_t& low = state.LOWDISPTHR[v_];
    if (at.y() > last.Y) low += lowStep;
    if (at.y() < last.Y) low -= lowStep;
    const std::string& modality = state.VISUALVOL[v_].MODALITY;
    // The floor is applied after the step and before the window is set; other modalities have
    // none.
    if (modality == "CT" && low < -2048) low = -2048;
    if (modality == "MR" && low < 0) low = 0;
    if (at.x() > last.X) state.VRDISPMAX[v_] += widthStep;
    if (at.x() < last.X) state.VRDISPMAX[v_] -= widthStep;
    // VRDISPMAX serves as a width here: low 100 with 585 shows 100 to 685.
    viewer_.NIFTIVOL().SETDISPLAYMINMAX(static_cast<float>(low), static_cast<float>(low) + state.VRDISPMAX[v_], v_);
    viewer_.VIEWGPU(v_)->update();
    state.GMOUSEPT[v_] = {at.x(), at.y()};
}

void GpuViewHandler::pan(QPoint at) {
    ViewerState& state = viewer_.state();
    const QWidget& panel = *viewer_.viewport(v_).VRPanel;
    const VPoint last = state.GMOUSEPT[v_];
    std::array<float, 2>& pan = state.PANPOS[v_];
    // One event pans by one pixel's share of half the panel, however far the mouse went: 400
    // pixels of height give 0.005.
    const float down = 1.0f / (static_cast<float>(panel.height()) * 0.5f);
    const float right = 1.0f / (static_cast<float>(panel.width()) * 0.5f);
    if (at.y() > last.Y) pan[1] += down;
    if (at.y() < last.Y) pan[1] -= down;
    if (at.x() > last.X) pan[0] += right;
    if (at.x() < last.X) pan[0] -= right;
    state.GMOUSEPT[v_] = {at.x(), at.y()};
    viewer_.VIEWGPU(v_)->update();
}

// Unlike the other drags, this one uses the whole distance moved. From azimuth 350, 20 pixels to
// the right give 370, folded to 10; from 5, 10 to the left give -5, folded to 355. Without a
// camera the point still follows the mouse.
void GpuViewHandler::rotate(QPoint at) {
    VPoint& last = viewer_.state().GMOUSE[v_];
    if (gpu::TGPUVolume* camera = viewer_.VOL(v_)) {
        // Degrees per pixel; the azimuth folds into 0..360 (360 itself stays), the elevation
        // is free.
        int azimuth = camera->AZIMUTH() + (at.x() - last.X);
        while (azimuth > 360) azimuth -= 360;
        while (azimuth < 0) azimuth += 360;
        camera->setAzimuth(azimuth);
        camera->setElevation(camera->ELEVATION() + (at.y() - last.Y));
    }
    last = {at.x(), at.y()};
    viewer_.VIEWGPU(v_)->update();
}

void GpuViewHandler::MouseUp(QPoint at) {
    ViewerState& state = viewer_.state();
    state.GMOUSEPT[v_] = {at.x(), at.y()};
    state.GMOUSE[v_].Y = -1;
}

// The step is 0.1 whatever the size of the delta, and the clamp holds the ends: 0.8 turned down
// gives 0.7, which becomes 0.75.
void GpuViewHandler::MouseWheel(int delta) {
    gpu::TGPUVolume* camera = viewer_.VOL(v_);
    if (!camera) return;
    // Turned down (negative) brings the camera closer.
    const float distance = camera->DISTANCE() + (delta < 0 ? -0.1f : 0.1f);
    camera->setDistance(std::clamp(distance, kNearestDistance, kFarthestDistance));
    viewer_.VIEWGPU(v_)->update();
}

}  // namespace qv
