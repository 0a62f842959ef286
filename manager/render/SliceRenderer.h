#pragma once
// DisplayVol: the picture of one viewport from its volume slot: the projected plane framed
// square in millimetres, windowed or coloured, with the stripping box, zoomed, turned and
// panned, with the fused series blended over it, resampled and labelled. Also the as-stored
// slices of a viewport, finished the same way.
#include <QImage>

#include <filesystem>
#include <string>

#include "manager/render/AsStoredSlice.h"
#include "manager/render/SliceAnnotation.h"
#include "viewer/state/ViewerState.h"
#include "viewer/state/ViewportControls.h"

namespace qv {

// The layer blended over the base from the top-left corner: each covered channel becomes
// base × (255 − opacity)/255 + layer × opacity/255, rounded.
void blendLayer(QImage& base, const QImage& layer, int opacity);

class SliceRenderer {
public:
    // shared: the main window's record of the last rendered file, which the preview, the
    // measuring tools and the labels share.
    SliceRenderer(ViewerState& viewer, ViewportControls& controls, AsStoredSliceState& shared,
                  std::filesystem::path appFolder);

    ViewerState& viewer() { return viewer_; }
    AsStoredSliceState& shared() { return shared_; }
    ViewportControls& controls;

    // Renders the transversal, sagittal or coronal plane at slice SLDPOS of viewport VPOS into
    // ABGRA; the as-stored orientation leaves ABGRA as it came. FASTSTATE asks for the fast,
    // unlabelled form.
    void DisplayVol(int VPOS, ViewportOrientation orientation, int32_t SLDPOS, QImage& ABGRA, bool FASTSTATE);
    // Blends the viewport's fused series over EBGRA with the look of the viewport it came from.
    void DisplayFused(int VPOS, ViewportOrientation orientation, int32_t SLDPOS, QImage& EBGRA);
    // An image file of viewport VPOS as stored, finished and labelled; the file's header and
    // pixels go to that viewport's own record. Returns the message to show when the file holds
    // too little data (TMPBGRA is then unchanged), else "".
    std::string dcmfiletobgra(const std::string& FILESRC, QImage& TMPBGRA, int VPOS);
    // The file viewport VPOS last drew as stored, which its measuring tools read: no other
    // reader (the preview, the sorter, another viewport) writes it.
    AsStoredSliceState& viewportSlice(int VPOS) { return viewportSlices_.at(VPOS); }

    // What the labels of viewport VPOS show.
    AnnotationView annotationView(int VPOS) const;

private:
    ViewerState& viewer_;
    AsStoredSliceState& shared_;
    PerViewport<AsStoredSliceState> viewportSlices_;
    std::filesystem::path appFolder_;
};

}  // namespace qv
