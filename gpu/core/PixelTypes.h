#pragma once
// The small value types the 3D path shares: RGBA pixels (qv::TRGBA, whose byte order is that
// of an 8-bit RGBA texel, so an array of them uploads unchanged), voxel-count triples and the
// growable voxel arrays.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "viewer/core/state/RgbaColour.h"

namespace qv::gpu {

// Leaves the elements that a resize adds unwritten. The volumes are filled by worker threads,
// each writing its own run, so that their pages are first touched (and cleared by the system)
// in parallel rather than zeroed first on one thread; the element types have no invariants.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using qv::TRGBA;
using TRGBAs = std::vector<TRGBA, UninitialisedAllocator<TRGBA>>;
using TUInt8s = std::vector<uint8_t>;
using TInt16s = std::vector<int16_t, UninitialisedAllocator<int16_t>>;

static_assert(sizeof(TRGBA) == 4, "an RGBA volume uploads as packed 8-bit texels");

struct TVec3i {
    int32_t X = 0, Y = 0, Z = 0;

    int32_t& operator[](int i) { return i == 0 ? X : i == 1 ? Y : Z; }  // V[0..2]
    int32_t operator[](int i) const { return i == 0 ? X : i == 1 ? Y : Z; }
    friend bool operator==(const TVec3i&, const TVec3i&) = default;
};

constexpr TRGBA SETRGBA(uint8_t R, uint8_t G, uint8_t B, uint8_t A) { return TRGBA{R, G, B, A}; }

}  // namespace qv::gpu
