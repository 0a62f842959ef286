#pragma once
// File offsets (and lengths) of frames or slices that do not follow each other in a file,
// filled by a reader when its caller asks for them. The caller owns the tables; a reader
// empties them before it fills them.
#include <cstdint>
#include <vector>

namespace qv {

struct FrameOffsetTables {
    std::vector<int32_t> GECATJPEG_POS_TABLE;   // entry i (1-based) at index i - 1
    std::vector<int32_t> GECATJPEG_SIZE_TABLE;
    int32_t GECATJPEG_TABLE_ENTRIES = 0;

    void clear() {
        GECATJPEG_POS_TABLE.clear();
        GECATJPEG_SIZE_TABLE.clear();
        GECATJPEG_TABLE_ENTRIES = 0;
    }
};

}  // namespace qv
