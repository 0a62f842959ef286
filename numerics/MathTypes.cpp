/*
 * Holds the per-thread error code and the allocators behind the DIM routines. Those all go through
 * two templates that take an upper bound, not a length, and give an empty array when it lies
 * outside 0..MAXSIZE, without touching the error code.
 */
#include "numerics/MathTypes.h"

namespace qv {
namespace {

thread_local int32_t GERRCODE = 0;
thread_local bool GAUTOINIT = false;

bool BoundOk(int32_t ub) { return ub >= 0 && ub <= MAXSIZE; }

template <typename T>
void DimVector(DynArray<T>& v, int32_t ub) {
    if (!BoundOk(ub)) {
        v.Resize(0);
        return;
    }
    v.Resize(ub + 1);
    // Resize keeps old values that still fit, so redimensioning a used array clears it only with
    // automatic initialisation on; elements beyond the old length are zero either way.
    if (GAUTOINIT) v.Fill(T{});
}

template <typename T>
void DimMatrix(DynArray<DynArray<T>>& a, int32_t ub1, int32_t ub2) {
    // Both bounds are checked first, so a bad column bound gives an empty matrix rather than one
    // with empty rows.
    if (!BoundOk(ub1) || !BoundOk(ub2)) {
        a.Resize(0);
        return;
    }
    a.Resize(ub1 + 1);
    for (int32_t i = 0; i <= ub1; ++i) DimVector(a[i], ub2);
}

}  // namespace

void SETERRCODE(int32_t ErrCode) { GERRCODE = ErrCode; }
int32_t MATHERR() { return GERRCODE; }
// Lets a function record an error and return its substitute value in one statement.
double DEFAULTVAL(int32_t ErrCode, double DefVal) {
    GERRCODE = ErrCode;
    return DefVal;
}
void SETAUTOINIT(bool AutoInit) { GAUTOINIT = AutoInit; }
bool GETAUTOINIT() { return GAUTOINIT; }

void DIMVECTOR(TVector& V, int32_t Ub) { DimVector(V, Ub); }
void DIMINTVECTOR(TIntVector& V, int32_t Ub) { DimVector(V, Ub); }
void DIMCOMPVECTOR(TCompVector& V, int32_t Ub) { DimVector(V, Ub); }
void DIMBOOLVECTOR(TBoolVector& V, int32_t Ub) { DimVector(V, Ub); }
void DIMSTRVECTOR(TStrVector& V, int32_t Ub) { DimVector(V, Ub); }
void DIMMATRIX(TMatrix& A, int32_t Ub1, int32_t Ub2) { DimMatrix(A, Ub1, Ub2); }
void DIMINTMATRIX(TIntMatrix& A, int32_t Ub1, int32_t Ub2) { DimMatrix(A, Ub1, Ub2); }
void DIMCOMPMATRIX(TCompMatrix& A, int32_t Ub1, int32_t Ub2) { DimMatrix(A, Ub1, Ub2); }
void DIMBOOLMATRIX(TBoolMatrix& A, int32_t Ub1, int32_t Ub2) { DimMatrix(A, Ub1, Ub2); }
void DIMSTRMATRIX(TStrMatrix& A, int32_t Ub1, int32_t Ub2) { DimMatrix(A, Ub1, Ub2); }

}  // namespace qv
