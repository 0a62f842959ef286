/*
 * Fills a header with defaults that a caller then adjusts, as the placeholder volume does.
 */
#include "gpu/core/NiftiHeader.h"

namespace qv::gpu {

void NII_SETIDENTITYMATRIX(TNIFTIHDR& h) {
    h.SROW_X = {1, 0, 0, 0};
    h.SROW_Y = {0, 1, 0, 0};
    h.SROW_Z = {0, 0, 1, 0};
}

void NII_CLEAR(TNIFTIHDR& h) {
    // Fields not set below, CAL_MIN and CAL_MAX among them, become 0.
    h = TNIFTIHDR{};
    h.HDRSZ = 348;
    h.REGULAR = 'r';
    h.DIM = {3, 256, 256, 1, 1, 1, 1, 1};
    h.DATATYPE = kNiftiInt16;
    h.BITPIX = 16;
    h.PIXDIM = {0, 1, 1, 1, 1, 1, 1, 1};
    h.SCL_SLOPE = 1;
    // Millimetres (2) plus seconds (8).
    h.XYZT_UNITS = 10;
    h.GLMAX = 255;
    NII_SETIDENTITYMATRIX(h);
    h.MAGIC = {'n', 'i', '1', '\0'};
}

}  // namespace qv::gpu
