#pragma once
// DisplayVol: the picture of one viewport from its volume slot: the projected plane framed
// square in millimetres, windowed or coloured, with the stripping box, zoomed, turned and
// panned, with the fused series blended over it, resampled and labelled. Also the as-stored
// slices of a viewport, finished the same way.
#include <QImage>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "viewer/render/AsStoredSlice.h"
#include "viewer/core/loading/PlaneProjection.h"
#include "viewer/render/SliceAnnotation.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

// The layer blended over the base from the top-left corner: each covered channel becomes
// base × (255 − opacity)/255 + layer × opacity/255, rounded.
void blendLayer(QImage& base, const QImage& layer, int opacity);

class SliceRenderer {
public:
    SliceRenderer(ViewerState& viewer, std::filesystem::path appFolder);

    ViewerState& viewer() { return viewer_; }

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

    // While one lives, a plane projected once is kept and used again by every render that asks
    // for the same plane of the same slot. For a stretch of renders that change nothing the
    // projection reads (a right-drag step renders its viewport twice with a new window only,
    // and a slab projection is the costly part); the kept planes go when the last one ends.
    class ProjectionReuse {
    public:
        explicit ProjectionReuse(SliceRenderer& renderer) : renderer_(renderer) { ++renderer_.reuseScopes_; }
        ~ProjectionReuse() {
            if (--renderer_.reuseScopes_ == 0) renderer_.keptPlanes_.clear();
        }
        ProjectionReuse(const ProjectionReuse&) = delete;
        ProjectionReuse& operator=(const ProjectionReuse&) = delete;

    private:
        SliceRenderer& renderer_;
    };

private:
    // A projected plane and everything of its slot that it was projected from.
    struct KeptPlane {
        const VolumeData* slot = nullptr;
        const int16_t* voxels = nullptr;
        size_t voxelCount = 0;
        std::array<int32_t, 4> dimensions{};
        std::array<float, 3> angles{}, statistics{};
        PlaneRequest request;
        std::shared_ptr<const PlaneBuffer> plane;
        bool sameAs(const KeptPlane& other) const;
    };
    // projectPlane, or the plane kept in a ProjectionReuse stretch.
    std::shared_ptr<const PlaneBuffer> projected(const VolumeData& slot, const PlaneRequest& request);

    ViewerState& viewer_;
    PerViewport<AsStoredSliceState> viewportSlices_;
    std::filesystem::path appFolder_;
    int reuseScopes_ = 0;
    std::vector<KeptPlane> keptPlanes_;
};

}  // namespace qv
