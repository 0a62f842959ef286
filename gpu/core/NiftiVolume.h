#pragma once
// TNIfTI: the 3D-side copy of one viewport's series. It takes a time frame of the viewport's
// slot (with its fusion overlay merged in as two bands of codes), describes it with a NIfTI-1
// header, keeps the voxels, finds an automatic display window from the histogram, and turns
// the voxels into the RGBA volume that the renderer uploads, through the display window, the
// viewport's colour table and its opacity control. Every value of the viewport comes as an
// argument; the viewer's GPU volumes read them from its state. GUI thread only; the windowing
// itself runs on the given worker-thread count.
//
// Memory: a series' voxels are not copied to be kept. A load keeps the header, the value counts
// and where the frame came from; the voxels themselves only when they are not the slot's own
// (fusion codes, or the every-second voxels of fast display), since the slot can change those
// without a new load. The RGBA volume is made when it is first asked for (by the renderer, when
// the viewport shows a 3D view) and released by the renderer's upload.
#include <cstdint>
#include <memory>
#include <string>

#include "gpu/core/NiftiHeader.h"
#include "gpu/core/PixelTypes.h"
#include "gpu/core/VectorMath.h"
#include "gpu/core/VolumePreparation.h"
#include "gpu/core/VolumeWindowing.h"

namespace qv::gpu {

class TNIfTI {
public:
    // CREATE: the 64³ placeholder, already windowed with the given colour table and opacity
    // (the viewer's: viewport 1's).
    TNIfTI(const std::string& tableName, int32_t opacity, int32_t opacityMax, int threads);

    // Rebuilds header, voxels, range and automatic window (which becomes the display window)
    // from a slot's frame. The name is only kept. The slot named by `input` must keep its voxels
    // until the RGBA volume has been made.
    void loadVoxels(const std::string& NIFTIFILENAME, const SlotFrame& input);
    // A new display window (scaled voxel units; fused volumes ignore it), for the next windowing.
    void setDisplayWindow(float NEWMIN, float NEWMAX);
    // The windowing: the RGBA volume through the display window, a colour table and an opacity.
    void applyWindow(const std::string& tableName, int32_t opacity, int32_t opacityMax, int threads);
    // The renderer has uploaded the RGBA volume: it is released.
    void GPULOADDONE();

    float VOLUMEMIN() const { return FMIN; }
    float VOLUMEMAX() const { return FMAX; }
    float DISPLAYMIN() const { return FWINDOWMIN; }
    float DISPLAYMAX() const { return FWINDOWMAX; }
    const TVec3& SCALE() const { return FSCALE; }
    const TVec3i& DIM() const { return FDIM; }
    const TNIFTIHDR& HEADER() const { return FHDR; }
    // Non-empty exactly while a new RGBA volume waits for the renderer: made here, from the slot,
    // on the first call after a load or a windowing.
    const TRGBAs& VOLRGBA() const;
    const std::string& FILENAME() const { return FFILENAME; }
    // Whether the voxels are fusion codes rather than intensities.
    bool fusedCodes() const { return fusedCodes_; }

private:
    // Box, range and automatic window, display window: the steps after the voxels are in.
    void describeVoxels();

    float FMIN = 0, FMAX = 0;
    float FAUTOBALMIN = 0, FAUTOBALMAX = 0;
    float FWINDOWMIN = 0, FWINDOWMAX = 0;
    TVec3 FSCALE;
    TVec3i FDIM;
    TNIFTIHDR FHDR;
    std::string FFILENAME;
    // The voxels: bytes for the 8-bit placeholder; a viewport volume's 16-bit values as prepared
    // when they are not the slot's own, else taken again from source_ to make the RGBA volume.
    TUInt8s FRAWVOLBYTES;
    TInt16s rawVoxels16_;
    SlotFrame source_;
    ValueCounts valueCounts_;
    bool fusedCodes_ = false;
    WindowSettings window_;
    int threads_ = 1;
    // The RGBA volume and whether it is still to be made for the last load or windowing.
    mutable TRGBAs FVOLRGBA;
    mutable bool rgbaPending_ = false;
    mutable std::unique_ptr<Int16CodeTable> codeTable_;  // kept to spare an allocation per windowing
};

}  // namespace qv::gpu
