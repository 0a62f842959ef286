#pragma once
// The mouse on the eight viewport images: one controller serves all eight, dispatching each
// press, move and release by button, keys, the viewport's panel-tool letter and orientation.
// The right button drags the window (with Shift the lower threshold), the middle button pans;
// the left button runs the tool whose letter the viewport's record holds (VPFuncBtn shows it).
//
// A left press that is not cut short opens one gesture, bound to its viewport and tool; it
// holds the picture as it was at the press and whatever state the tool keeps. Only moves and
// the release of that viewport with the left button reach the tool; a new press, the window
// losing focus, a move without the left button (its release went elsewhere) or the viewport
// being emptied ends it. Every left press, also one cut short, drags its viewport's image: the
// release over another viewport's image asks for their fusion.
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <Qt>
#include <array>
#include <map>
#include <memory>
#include <optional>

#include "viewer/DraftRendering.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

class ViewerHost;

// What a tool keeps between the press and the release of its gesture.
class GestureData {
public:
    virtual ~GestureData() = default;
};

struct ViewportGesture {
    int viewport = 0;
    QChar tool;
    // The viewport's picture at the press; tools draw on copies of it.
    QImage pressPicture;
    QPoint pressPicturePoint;  // picture pixels, rounded half to even
    QPoint control;  // control pixels of the event at hand: the press, then each move and the release
    std::unique_ptr<GestureData> data;
};

// One panel tool ("U", "D", "V", "G", "i", "e", "I", "E"): what the left button does.
class PanelTool {
public:
    virtual ~PanelTool() = default;
    // After the dispatch's own checks; false cuts the press short and opens no gesture.
    virtual bool press(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers) = 0;
    // picturePoint: rounded half to even.
    virtual void move(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPoint picturePoint) = 0;
    // picturePoint: unrounded.
    virtual void release(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPointF picturePoint) = 0;
};

class ViewportMouse {
public:
    explicit ViewportMouse(ViewerHost& viewer);

    // The tool behind a letter; a letter without one opens a gesture that does nothing.
    void setTool(QChar letter, std::unique_ptr<PanelTool> tool);

    // VisualImgNMouseDown, VisualImgNMouseMove, VisualImgNMouseUp of viewport index k.
    void press(int k, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void move(int k, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers, QPoint pos);
    void release(int k, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

    // The live gesture, if any.
    const ViewportGesture* gesture() const { return gesture_ ? &*gesture_ : nullptr; }
    // Ends the gesture without its release (k: only one of that viewport; -1: any).
    void endGesture(int k = -1);
    // Ends every drag without its release steps: the viewer is being reset.
    void forgetDrags();

private:
    // The control point as a point of the picture shown; nothing for an empty picture.
    std::optional<QPointF> pictureAt(int k, QPoint pos) const;
    void leftPress(int k, Qt::KeyboardModifiers modifiers, QPoint pos);
    void rightPress(int k, QPoint pos);
    void middlePress(int k, QPoint pos);
    void rightStep(int k, Qt::KeyboardModifiers modifiers, QPoint pos);
    void middleStep(int k, QPoint pos);
    void dragRelease(int k, Qt::MouseButton button, QPoint pos);
    PanelTool* toolOf(QChar letter) const;
    // Zoom 1, rotation 0 and pan (0, 0) of viewport index k, then its render; the rotation and
    // the pan alone after a warning.
    void resetrotzoompan(int k);
    void resetrot(int k);
    void resetpan(int k);
    // Renders every viewport whose overlay slot is loaded, 1 to 8.
    void refreshfusedvol();

    ViewerHost& viewer_;
    ViewerState& state_;
    std::map<QChar, std::unique_ptr<PanelTool>> tools_;
    std::optional<ViewportGesture> gesture_;
    // The viewport whose image the left button was pressed on, until that press's release.
    std::optional<int> pressedImage_;
    // The right and middle drags of each viewport that a press on its image started.
    std::array<Qt::MouseButtons, kViewports> drags_{};
    // The fast, unlabelled display of each viewport's right drag, from its press to its release.
    std::array<std::optional<DraftRendering>, kViewports> windowDrafts_{};
};

}  // namespace qv
