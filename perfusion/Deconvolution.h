#pragma once
// Deconvolution of every in-range voxel's concentration curve by the arterial input, in the
// frequency domain (the pipeline's), or by singular value decomposition (offered, not used).
#include "perfusion/HemoraState.h"

namespace qv {

// Replaces CMTBUFF's curves by their deconvolutions. Writes "Deconvolving Data..." and "Done".
void FFTDECONV(HemoraState& state, int vpos);

// The same by the lower-triangular convolution matrix of the arterial input and its SVD; also
// writes the curves as deconv.img ([t][z][y][x] floats) into the run's scratch folder.
void SVDDECONV(HemoraState& state, int vpos);

}  // namespace qv
