#pragma once
// A loaded slot for the stripping tests.
#include <cstdint>

#include "viewer/core/state/VolumeData.h"

namespace qv::test {

// X x Y x Z voxels in T frames, every one non-zero and telling its place (frame included),
// with its backup in storage of its own.
VolumeData strippableSlot(int32_t X, int32_t Y, int32_t Z, int32_t T);

}  // namespace qv::test
