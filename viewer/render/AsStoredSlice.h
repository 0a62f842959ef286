#pragma once
// dcmfiletobgra: one image file drawn as stored (orientation "O"), with the file's window
// shifted by the viewport's offsets, framed square on black, then zoomed, turned and panned.
#include <QImage>
#include <QPoint>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/DicomData.h"
#include "viewer/core/loading/SeriesLoader.h"  // kNotEnoughImageData
#include "viewer/core/geometry/ViewportGeometry.h"
#include "viewer/render/SliceAnnotation.h"

namespace qv {

// The upper display threshold: a value of 32767 is never drawn.
inline constexpr int32_t HIGHDISPTHR = 32767;

// What the rendering reads of the viewport.
struct AsStoredViewport {
    int32_t VVARCENTERVAL = 0;
    int32_t VVARWINDOWVAL = 0;
    int32_t LOWDISPTHR = -99999;
    float VARROTVAL = 0;
    float VARZOOMVAL = 1;
    QPoint VARPANVAL;
    // The picture asked for: the canvas itself, or the viewport's finished picture of this
    // side, drawn straight from the stored pixels in its own form (fine or simple).
    std::optional<PictureForm> finished;
};

// The last rendered file, which the measuring tools read.
struct AsStoredSliceState {
    DICOMdata GDICOMDATA;
    bool GHDROK = false;
    bool GIMGOK = false;
    std::vector<int16_t> DCMIMGBUFFER;   // [row * VOXDIMX + column], rescaled
    std::vector<uint8_t> DCMIMGBUFFER8;  // [(row * VOXDIMX + column) * 3 + sample]
    int32_t VOXDIMX = 0, VOXDIMY = 0, VOXDIMZ = 0, VOXDIMT = 0;
    float VOXSIZEX = 0, VOXSIZEY = 0, VOXSIZEZ = 0;
    int32_t DISPCENTERVAL = 0, DISPWINDOWVAL = 0;
};

// The image of the last rendered file as its header describes it.
StoredImageGeometry storedImageGeometry(const AsStoredSliceState& state);

// Renders FILESRC into TMPBGRA (before annotation; the caller puts its slot's names into the
// header and annotates): the canvas of the viewport geometry after its view transform, or the
// finished picture, either one resampled once from the stored pixels. Returns an empty string
// on success, or the message to show (a Siemens file whose size cannot be recovered gives
// "Wrong Dicom File Format!", an image too large or memory short kImageTooLargeToDraw or
// kNoMemoryToDraw); TMPBGRA is then unchanged.
// appFolder locates bin/gdcmconv for compressed files.
std::string dcmfiletobgra(const std::string& FILESRC, QImage& TMPBGRA, const AsStoredViewport& view,
                          AsStoredSliceState& state, const std::filesystem::path& appFolder);

}  // namespace qv
