#pragma once
// What the viewer asks of the multi-series geometry: after each render the reference lines and
// the synchronisation of the selected series; from the mouse the point under a pixel and the
// shared cursor. The viewer supplies the real services; tests may put recording ones in their
// place. This base does nothing.
namespace qv {

class GeometryServices {
public:
    virtual ~GeometryServices() = default;
    // Draws the lines where the other selected viewports' planes cut each selected one.
    virtual void showreflines() {}
    // Moves the sliders of the other selected viewports to the slice of viewport AVPOS.
    virtual void SyncSer(int /*AVPOS*/) {}
    // Writes VOLLOC and ABSLOC of viewport AVPOS's slot for the mouse at (X, Y) on its image.
    virtual void VolCoord(int /*AVPOS*/, int /*X*/, int /*Y*/) {}
    // Brings every selected viewport to the slice of ABSLOC of viewport AVPOS's slot (the point
    // the callers also pass) and marks it with a cross.
    virtual void showcursoratpos(int /*AVPOS*/, float /*APOSX*/, float /*APOSY*/, float /*APOSZ*/) {}
};

}  // namespace qv
