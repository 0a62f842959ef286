/*
 * Puts the files of a series in reading order. SORTDCMLISTBYPOS fills one key per file through
 * readHeaderInto, which overwrites the shared state.GDICOMDATA each time, and seriesOrder turns
 * the keys into a permutation that is applied to the list. Afterwards the record holds the last
 * header of the old order, so a caller must read again the one it needs.
 */
#include "perfusion/SeriesOrdering.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "common/DicomReader.h"
#include "common/IndexSort.h"
#include "common/NumberConversion.h"

namespace qv {

std::vector<int32_t> seriesOrder(const std::vector<SeriesSortKey>& keys, bool coronal) {
    const int32_t n = static_cast<int32_t>(keys.size());
    if (n == 0) return {};
    std::vector<float> instances(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) instances[i] = keys[i].instance;
    const std::vector<int32_t> p = IncSortIndex(instances);
    auto positionAt = [&](int32_t k) { return keys[static_cast<std::size_t>(p[static_cast<std::size_t>(k)])].position; };
    // Positions are compared to the micrometre, the product taken in single precision.
    auto micro = [](float v) { return std::nearbyint(static_cast<float>(v * 1000000.0f)); };
    const float first = micro(positionAt(0));
    int32_t frames = 0;
    // Six files at z 0, 5, 10, 0, 5, 10 give 2 frames and so 3 slices.
    for (int32_t i = 0; i < n; ++i) frames += micro(positionAt(i)) == first ? 1 : 0;
    const int32_t slices = std::max<int32_t>(1, static_cast<int32_t>(std::nearbyint(double(n) / frames)));

    std::vector<int32_t> order = p;
    if (!(positionAt(0) > positionAt(n - 1)) || coronal) return order;
    // Files numbered slice by slice hold all frames of one position in a row: their slice
    // groups are reversed as a whole, so that the frames keep their order.
    const bool sliceMajor = n > 1 && frames > 1 && micro(positionAt(1)) == first;
    // Positions 10, 10, 5, 5, 0, 0 form three groups of 2 and come out as places 4, 5, 2, 3, 0, 1
    // of the instance order.
    if (sliceMajor) {
        const int32_t groups = (n + frames - 1) / frames;
        order.clear();
        for (int32_t g = groups - 1; g >= 0; --g) {
            for (int32_t k = g * frames; k < std::min(n, (g + 1) * frames); ++k) order.push_back(p[static_cast<std::size_t>(k)]);
        }
        return order;
    }
    // Each frame is turned by itself: positions 10, 5, 0, 10, 5, 0 give places 2, 1, 0, 5, 4, 3.
    // The last block may be short, hence the bound.
    for (int32_t start = 0; start < n; start += slices) {
        const int32_t end = std::min(n, start + slices);
        std::reverse(order.begin() + start, order.begin() + end);
    }
    return order;
}

void readHeaderInto(HemoraState& state, const std::string& fileName) {
    // Without clearing, fields that this header lacks would keep the previous file's values.
    CLEAR_DICOM_DATA(state.GDICOMDATA);
    const DicomReadResult read = readDicomHeader(fileName, state.GDICOMDATA, {.variant = DicomReaderVariant::Perfusion});
    flagsOfStatus(read.status, state.GHDROK, state.GIMGOK);
}

void SORTDCMLISTBYPOS(HemoraState& state, std::vector<std::string>& list) {
    std::vector<SeriesSortKey> keys(list.size());
    bool coronal = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        readHeaderInto(state, list[i]);
        keys[i].instance = static_cast<float>(state.GDICOMDATA.IMAGENUM);
        keys[i].position = static_cast<float>(state.GDICOMDATA.XYZLOC[3]);
        if (i == 0) coronal = classifySliceOrientation(state.GDICOMDATA.XYZXYZ) == SliceOrientation::Coronal;
    }
    const std::vector<int32_t> order = seriesOrder(keys, coronal);
    std::vector<std::string> sorted;
    sorted.reserve(list.size());
    for (int32_t k : order) sorted.push_back(list[static_cast<std::size_t>(k)]);
    list = std::move(sorted);
}

std::vector<std::string> readFileList(const std::string& indexFile) {
    std::ifstream in(indexFile, std::ios::binary);
    if (indexFile.empty() || !in) throw HemoraError("Unable to open file \"" + indexFile + "\"");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::erase(line, '\r');
        // Trimming serves only this test; a kept line retains its blanks, which may belong to a
        // file name.
        if (trimBlanks(line).empty()) continue;
        lines.push_back(line);
    }
    if (in.bad()) throw HemoraError("Unable to read file \"" + indexFile + "\"");
    return lines;
}

}  // namespace qv
