#pragma once
// What the viewer asks of the multi-series geometry after each render: the reference lines and
// the synchronisation of the selected series. The geometry supplies the real services; until
// then there is nothing to draw or to follow.
namespace qv {

class GeometryServices {
public:
    virtual ~GeometryServices() = default;
    // Draws the lines where the other viewports' planes cut each visible 2D viewport.
    virtual void showreflines() {}
    // Moves the sliders of the other selected viewports to the slice of viewport k.
    virtual void SyncSer(int /*k*/) {}
};

}  // namespace qv
