#pragma once
// The wheel over the eight viewport images: every event is one step of the viewport's slice
// slider, whatever its size. With Alt the slab half-thickness steps first; with Ctrl the step
// also moves the viewport's offset in series synchronisation and leaves synchronisation on.
#include <Qt>

namespace qv {

class ViewerHost;

class ViewportWheel {
public:
    explicit ViewportWheel(ViewerHost& viewer) : viewer_(viewer) {}

    // One wheel event over viewport index k's image: the general handler, then the down handler
    // for a negative delta and the up handler otherwise.
    void turn(int k, int wheelDelta, Qt::KeyboardModifiers modifiers);

    // VisualImgNMouseWheel: with Alt, one step of the slab half-thickness and its knob.
    void VisualImgMouseWheel(int k, int wheelDelta, Qt::KeyboardModifiers modifiers);
    // VisualImgNMouseWheelDown and -Up: the previous or next slice; with Ctrl the offset too,
    // then synchronisation on and one more render, which synchronises the others.
    void VisualImgMouseWheelDown(int k, Qt::KeyboardModifiers modifiers);
    void VisualImgMouseWheelUp(int k, Qt::KeyboardModifiers modifiers);

private:
    void step(int k, Qt::KeyboardModifiers modifiers, int direction);

    ViewerHost& viewer_;
};

}  // namespace qv
