#include "viewer/render/AsStoredSlice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "common/DicomReader.h"
#include "viewer/render/BgraAffine.h"
#include "viewer/render/SliceColouring.h"
#include "tools/DicomFilePreparation.h"
#include "viewer/core/geometry/ViewportGeometry.h"

namespace qv {

namespace {

int64_t fileSize(const std::string& name) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(name, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

// Maps the rescaled grey values (or the colour samples) of a columns x rows image to opaque
// pixels of `out`, one row every `stride` pixels; pixels left out stay as they are.
void mapPixels(const AsStoredSliceState& s, bool colour, const AsStoredViewport& view, QRgb* out, int64_t stride) {
    const int64_t X = s.VOXDIMX, Y = s.VOXDIMY;
    for (int64_t r = 0; r < Y; ++r, out += stride) {
        if (colour) {
            const uint8_t* p = s.DCMIMGBUFFER8.data() + r * X * 3;
            for (int64_t c = 0; c < X; ++c) out[c] = qRgba(p[c * 3], p[c * 3 + 1], p[c * 3 + 2], 255);
            continue;
        }
        const int16_t* p = s.DCMIMGBUFFER.data() + r * X;
        for (int64_t c = 0; c < X; ++c) {
            const int32_t v = p[c];
            if (v > view.LOWDISPTHR && v < HIGHDISPTHR) {
                const uint8_t g = windowGrey(v, s.DISPCENTERVAL, s.DISPWINDOWVAL, INT32_MIN);
                out[c] = qRgba(g, g, g, 255);
            }
        }
    }
}

// The canvas of the image: the pixels mapped in place, or, when the image is drawn smaller than
// its pixels, mapped at full size and scaled down area-averaged. A null image when memory is short.
QImage storedPicture(const AsStoredSliceState& s, bool colour, const AsStoredViewport& view, const StoredCanvas& frame) {
    QImage canvas(frame.width, frame.height, QImage::Format_ARGB32);
    if (canvas.isNull()) return {};
    canvas.fill(QColor(0, 0, 0, 255));
    const int64_t X = s.VOXDIMX, Y = s.VOXDIMY;
    const auto stride = static_cast<int64_t>(canvas.bytesPerLine() / 4);
    if (frame.drawnColumns == X && frame.drawnRows == Y) {
        mapPixels(s, colour, view, reinterpret_cast<QRgb*>(canvas.scanLine(frame.top)) + frame.left, stride);
        return canvas;
    }
    QImage full(static_cast<int>(X), static_cast<int>(Y), QImage::Format_ARGB32);
    if (full.isNull()) return {};
    full.fill(QColor(0, 0, 0, 255));
    mapPixels(s, colour, view, reinterpret_cast<QRgb*>(full.scanLine(0)), full.bytesPerLine() / 4);
    const QImage drawn = full.scaled(frame.drawnColumns, frame.drawnRows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (drawn.isNull()) return {};
    for (int r = 0; r < frame.drawnRows; ++r)
        std::memcpy(canvas.scanLine(frame.top + r) + static_cast<size_t>(frame.left) * 4, drawn.constScanLine(r),
                    static_cast<size_t>(frame.drawnColumns) * 4);
    return canvas;
}

}  // namespace

StoredImageGeometry storedImageGeometry(const AsStoredSliceState& s) {
    return {s.VOXDIMX, s.VOXDIMY, s.GDICOMDATA.XYZMM[1], s.GDICOMDATA.XYZMM[2]};
}

std::string dcmfiletobgra(const std::string& FILESRC, QImage& TMPBGRA, const AsStoredViewport& view,
                          AsStoredSliceState& s, const std::filesystem::path& appFolder) {
    auto& d = s.GDICOMDATA;
    CLEAR_DICOM_DATA(d);
    flagsOfStatus(readDicomHeader(FILESRC, d).status, s.GHDROK, s.GIMGOK);
    if (d.MANUFACTURER == "SIEMENS" && (d.XYZDIM[1] <= 1 || d.XYZDIM[2] <= 1) && d.XYZDIM[1] >= 0 &&
        d.XYZDIM[2] >= 0) {
        // Without the true size the header describes a one-pixel sliver of the file's last
        // bytes: say why and keep the last picture rather than draw that.
        std::string note;
        if (correctsiemensHDR(d, FILESRC, &note) != SiemensHeaderStatus::Corrected)
            return note.empty() ? "Unable to read the Siemens header of " + FILESRC : note;
    }
    s.VOXDIMX = d.XYZDIM[1];
    s.VOXDIMY = d.XYZDIM[2];
    s.VOXDIMZ = d.XYZDIM[3];
    s.VOXDIMT = d.XYZDIM[4];
    s.VOXSIZEX = static_cast<float>(d.XYZMM[1]);
    s.VOXSIZEY = static_cast<float>(d.XYZMM[2]);
    s.VOXSIZEZ = static_cast<float>(d.XYZMM[3]);

    int32_t C = d.WINDOWCENTER + view.VVARCENTERVAL;
    int32_t W = d.WINDOWWIDTH + view.VVARWINDOWVAL;
    if (C == 0) C = 250;
    if (W == 0) W = 500;
    s.DISPCENTERVAL = C;
    s.DISPWINDOWVAL = W;

    const int64_t X = s.VOXDIMX, Y = s.VOXDIMY;
    // A damaged header must not size a buffer from negative dimensions.
    if (X <= 0 || Y <= 0) return kNotEnoughImageData;
    if (X * Y > kMostCanvasPixels) return kImageTooLargeToDraw;
    const bool colour = d.SAMPLESPERPIXEL == 3;
    const int64_t n = colour ? 3 * X * Y * (d.STOREDBITS_PER_PIXEL / 8) : X * Y * 2;

    int64_t size = fileSize(FILESRC);
    if (size < n) {
        UncompressDcm(FILESRC, appFolder);
        size = fileSize(FILESRC);
    }
    int64_t start = d.IMAGESTART;
    if (start == 0) {
        start = size - n;
        d.IMAGESTART = static_cast<int32_t>(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
    }
    if (start < 0 || size < start + n) return kNotEnoughImageData;
    const StoredCanvas frame = storedCanvas(storedImageGeometry(s), view.VARZOOMVAL);
    QImage canvas;
    try {
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        {
            std::ifstream in(FILESRC, std::ios::binary);
            in.seekg(start);
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
            if (!in) return kNotEnoughImageData;
        }
        if (colour) {
            // Three bytes a pixel from the data start, whatever the bits per sample.
            s.DCMIMGBUFFER8.assign(static_cast<size_t>(X * Y * 3), 0);
            std::memcpy(s.DCMIMGBUFFER8.data(), bytes.data(), std::min<size_t>(bytes.size(), s.DCMIMGBUFFER8.size()));
        } else {
            s.DCMIMGBUFFER.assign(static_cast<size_t>(X * Y), 0);
            const bool little = d.LITTLE_ENDIAN_ == 1;
            const float slope = d.INTENSCALE, intercept = d.INTENINTERCEPT;
            for (int64_t i = 0; i < X * Y; ++i) {
                const uint16_t word = static_cast<uint16_t>(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
                // Little-endian words are signed; big-endian ones are unsigned after the swap.
                const float stored = little ? static_cast<float>(static_cast<int16_t>(word))
                                            : static_cast<float>(ENDIANWORD(word));
                const float value = std::trunc(stored * slope + intercept);
                // The low 16 bits of the truncated value.
                const int64_t whole =
                    std::isfinite(value) && std::fabs(value) < 9.0e18f ? static_cast<int64_t>(value) : 0;
                s.DCMIMGBUFFER[static_cast<size_t>(i)] = static_cast<int16_t>(static_cast<uint16_t>(whole & 0xFFFF));
            }
        }
        canvas = storedPicture(s, colour, view, frame);
    } catch (const std::bad_alloc&) {
        return kNoMemoryToDraw;
    }
    if (canvas.isNull()) return kNoMemoryToDraw;
    TMPBGRA = std::move(canvas);
    const VPoint pan = frame.pan({view.VARPANVAL.x(), view.VARPANVAL.y()});
    BGRAAffine(TMPBGRA, view.VARROTVAL, view.VARZOOMVAL, QPoint(pan.X, pan.Y));
    return {};
}

}  // namespace qv
