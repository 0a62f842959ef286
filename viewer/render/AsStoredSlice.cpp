#include "viewer/render/AsStoredSlice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "common/DicomReader.h"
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

// The stored pixels along one axis under one picture pixel: first..last, clipped to the image
// (none when first > last), each weighted by its share of the footprint.
struct Footprint {
    int64_t first = 0, last = -1;
    float firstWeight = 0, innerWeight = 0, lastWeight = 0;
};

// A footprint `width` (1 or more) stored pixels wide about `centre`, over the pixels' areas: one
// pixel wide is the bilinear interpolation, wider averages what the picture pixel covers. A
// width of 0 takes the one pixel under the centre. Outside the image is black: it keeps its
// share of the weight.
Footprint footprint(double centre, double width, int64_t n) {
    Footprint f;
    if (width <= 0) {
        const double i = std::floor(centre);
        if (i >= 0 && i < static_cast<double>(n)) {
            f.first = f.last = static_cast<int64_t>(i);
            f.firstWeight = f.lastWeight = 1;
        }
        return f;
    }
    const double lo = centre - width / 2, hi = centre + width / 2;
    if (!(hi > 0 && lo < static_cast<double>(n))) return f;
    f.first = static_cast<int64_t>(std::floor(std::max(lo, 0.0)));
    f.last = static_cast<int64_t>(std::ceil(std::min(hi, static_cast<double>(n)))) - 1;
    const auto share = [&](int64_t i) {
        return static_cast<float>((std::min(static_cast<double>(i + 1), hi) - std::max(static_cast<double>(i), lo)) / width);
    };
    f.firstWeight = share(f.first);
    f.lastWeight = share(f.last);
    f.innerWeight = static_cast<float>(1 / width);
    return f;
}

// How a picture pixel takes its stored pixels. The fine form averages what the pixel covers and
// interpolates where the picture is finer than the image. The simple form takes the pixel under
// its centre, interpolated only where a zoomed, turned or panned view shows the image finer, as
// the affine step did before the stretch.
struct Sampling {
    bool fine = true;
    bool viewMoved = false;
};

// The footprint's width along a stored axis that `extent` stored pixels pass per picture pixel.
double footprintWidth(double extent, Sampling sampling) {
    if (sampling.fine) return std::max(extent, 1.0);
    return extent <= 1 && sampling.viewMoved ? 1 : 0;
}

float weightAt(const Footprint& f, int64_t i) {
    return i == f.first ? f.firstWeight : i == f.last ? f.lastWeight : f.innerWeight;
}

// The weighted sum of samples first..last of one row or column.
template <class Sample>
float weighted(const Footprint& f, const Sample& sample) {
    float sum = f.firstWeight * sample(f.first);
    if (f.last == f.first) return sum;
    sum += f.lastWeight * sample(f.last);
    float inner = 0;
    for (int64_t i = f.first + 1; i < f.last; ++i) inner += sample(i);
    return sum + f.innerWeight * inner;
}

// The stored pixels as the picture takes them: grey values through the window (only
// LOWDISPTHR < v < HIGHDISPTHR drawn, the rest black), or the three samples of a colour file.
struct GreySamples {
    static constexpr int kChannels = 1;
    const int16_t* values;
    int64_t columns;
    const uint8_t* greyOf;  // indexed by value + 32768
    float operator()(int64_t r, int64_t c, int) const {
        return greyOf[static_cast<size_t>(values[r * columns + c] + 32768)];
    }
};
struct ColourSamples {
    static constexpr int kChannels = 3;
    const uint8_t* samples;
    int64_t columns;
    float operator()(int64_t r, int64_t c, int k) const { return samples[(r * columns + c) * 3 + k]; }
};

template <int Channels>
QRgb pixelOf(const float* v) {
    const auto level = [](float x) { return static_cast<int>(std::clamp(x + 0.5f, 0.0f, 255.0f)); };
    if constexpr (Channels == 1) return qRgba(level(v[0]), level(v[0]), level(v[0]), 255);
    else return qRgba(level(v[0]), level(v[1]), level(v[2]), 255);
}

// Unturned, every pixel of a picture column takes the same stored columns and every pixel of a
// row the same stored rows: a row's stored rows, each taken through the window once and kept
// while rows near it need it, are summed into one line, from which each of its pixels takes its
// columns.
template <class Samples>
void drawStraight(QImage& picture, const Samples& in, const std::vector<Footprint>& columns,
                  const std::vector<Footprint>& rows) {
    constexpr int C = Samples::kChannels;
    int64_t from = INT64_MAX, to = -1, tallest = 1;
    for (const Footprint& f : columns)
        if (f.first <= f.last) {
            from = std::min(from, f.first);
            to = std::max(to, f.last);
        }
    for (const Footprint& f : rows) tallest = std::max(tallest, f.last - f.first + 1);
    if (to < from) return;
    const int width = picture.width(), height = picture.height();
    // Each picture pixel one stored pixel (the pixel under its centre, or one to one): taken directly.
    const auto single = [](const Footprint& f) { return f.first > f.last || (f.first == f.last && f.firstWeight == 1); };
    if (std::all_of(columns.begin(), columns.end(), single) && std::all_of(rows.begin(), rows.end(), single)) {
        for (int y = 0; y < height; ++y) {
            const int64_t r = rows[static_cast<size_t>(y)].first;
            if (r > rows[static_cast<size_t>(y)].last) continue;
            auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const Footprint& across = columns[static_cast<size_t>(x)];
                if (across.first > across.last) continue;
                float v[C];
                for (int k = 0; k < C; ++k) v[k] = in(r, across.first, k);
                out[x] = pixelOf<C>(v);
            }
        }
        return;
    }
    const auto length = static_cast<size_t>((to - from + 1) * C);
    // Each stored row is kept for the picture rows after it, which go down the image: room for
    // the tallest footprint.
    std::vector<float> kept(static_cast<size_t>(tallest) * length);
    std::vector<int64_t> keptRow(static_cast<size_t>(tallest), -1);
    const auto mapped = [&](int64_t r) {
        const auto slot = static_cast<size_t>(r % tallest);
        float* m = kept.data() + slot * length;
        if (keptRow[slot] != r) {
            keptRow[slot] = r;
            for (int64_t c = from; c <= to; ++c)
                for (int k = 0; k < C; ++k) *m++ = in(r, c, k);
            m -= length;
        }
        return static_cast<const float*>(m);
    };
    std::vector<float> line(length);
    for (int y = 0; y < height; ++y) {
        const Footprint& down = rows[static_cast<size_t>(y)];
        if (down.first > down.last) continue;
        std::fill(line.begin(), line.end(), 0.0f);
        for (int64_t r = down.first; r <= down.last; ++r) {
            const float w = weightAt(down, r);
            const float* m = mapped(r);
            for (size_t i = 0; i < length; ++i) line[i] += w * m[i];
        }
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const float* l = line.data() - from * C;
        for (int x = 0; x < width; ++x) {
            const Footprint& across = columns[static_cast<size_t>(x)];
            if (across.first > across.last) continue;
            float v[C];
            for (int k = 0; k < C; ++k) v[k] = weighted(across, [&](int64_t c) { return l[c * C + k]; });
            out[x] = pixelOf<C>(v);
        }
    }
}

// Turned, each picture pixel finds its own stored pixels.
template <class Samples>
void drawTurned(QImage& picture, const Samples& in, const Affine2D& toStored, double acrossWidth, double downWidth,
                int64_t X, int64_t Y) {
    constexpr int C = Samples::kChannels;
    const int width = picture.width(), height = picture.height();
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const Point2D at = toStored.map({x + 0.5, y + 0.5});
            const Footprint across = footprint(at.x, acrossWidth, X), down = footprint(at.y, downWidth, Y);
            if (across.first > across.last || down.first > down.last) continue;
            float v[C];
            for (int k = 0; k < C; ++k)
                v[k] = weighted(down, [&](int64_t r) { return weighted(across, [&](int64_t c) { return in(r, c, k); }); });
            out[x] = pixelOf<C>(v);
        }
    }
}

// The picture drawn from the stored pixels in one resampling through `toStored`, the map from
// picture points to image points (pixel i of either spans i..i+1); black where it shows no image.
template <class Samples>
QImage resampledPicture(const Samples& in, int64_t X, int64_t Y, const std::optional<Affine2D>& toStored, int width,
                        int height, Sampling sampling) {
    QImage picture(width, height, QImage::Format_ARGB32);
    if (picture.isNull()) return {};
    picture.fill(QColor(0, 0, 0, 255));
    // A view that flattens the picture (zoom 0) shows nothing of the image.
    if (!toStored) return picture;
    const double acrossWidth = footprintWidth(std::hypot(toStored->a, toStored->b), sampling);
    const double downWidth = footprintWidth(std::hypot(toStored->c, toStored->d), sampling);
    if (toStored->b != 0 || toStored->c != 0) {
        drawTurned(picture, in, *toStored, acrossWidth, downWidth, X, Y);
        return picture;
    }
    std::vector<Footprint> columns, rows;
    for (int x = 0; x < width; ++x) columns.push_back(footprint(toStored->map({x + 0.5, 0}).x, acrossWidth, X));
    for (int y = 0; y < height; ++y) rows.push_back(footprint(toStored->map({0, y + 0.5}).y, downWidth, Y));
    drawStraight(picture, in, columns, rows);
    return picture;
}

// The picture of the decoded file, grey or colour.
QImage storedPicture(const AsStoredSliceState& s, bool colour, const AsStoredViewport& view,
                     const std::optional<Affine2D>& toStored, int width, int height, Sampling sampling) {
    const int64_t X = s.VOXDIMX, Y = s.VOXDIMY;
    if (colour)
        return resampledPicture(ColourSamples{s.DCMIMGBUFFER8.data(), X}, X, Y, toStored, width, height, sampling);
    std::vector<uint8_t> greyOf(65536);
    for (int32_t v = -32768; v <= 32767; ++v)
        greyOf[static_cast<size_t>(v + 32768)] =
            v > view.LOWDISPTHR && v < HIGHDISPTHR ? windowGrey(v, s.DISPCENTERVAL, s.DISPWINDOWVAL, INT32_MIN) : 0;
    return resampledPicture(GreySamples{s.DCMIMGBUFFER.data(), X, greyOf.data()}, X, Y, toStored, width, height,
                            sampling);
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
    const VPoint pan{view.VARPANVAL.x(), view.VARPANVAL.y()};
    const PictureFrame frame = asStoredFrame(storedImageGeometry(s), view.VARROTVAL, view.VARZOOMVAL, pan);
    const int width = view.finished ? view.finished->side : frame.canvasWidth;
    const int height = view.finished ? view.finished->side : frame.canvasHeight;
    const std::optional<Affine2D> toStored = pictureTransform(frame, width, height).inverted();
    const Sampling sampling{!view.finished || view.finished->fine, !untouchedView(view.VARROTVAL, view.VARZOOMVAL, pan)};
    QImage picture;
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
        picture = storedPicture(s, colour, view, toStored, width, height, sampling);
    } catch (const std::bad_alloc&) {
        return kNoMemoryToDraw;
    }
    if (picture.isNull()) return kNoMemoryToDraw;
    TMPBGRA = std::move(picture);
    return {};
}

}  // namespace qv
