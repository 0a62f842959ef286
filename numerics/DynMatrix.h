#pragma once
// A self-describing matrix value: row and column counts with row-major elements, indexed from
// 0, with arithmetic, constructors, reductions, row and column operations, two inversions and a
// plain text file format. Errors raise DMatrixError with a message; file errors raise
// std::ios_base::failure.
//
// Copies share their elements; every writer gives its matrix storage of its own first, so a
// write never shows through another matrix. Operations that return a matrix build new storage.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

class DMatrixError : public std::runtime_error {
public:
    explicit DMatrixError(const std::string& what) : std::runtime_error(what) {}
};

using TDoubleFunc = double (*)(double);

class TDMatrix {
public:
    TDMatrix() = default;
    TDMatrix(uint32_t rows, uint32_t cols) { INIT(rows, cols); }

    void INIT(uint32_t NEWROWS, uint32_t NEWCOLS);
    void SETSIZE(uint32_t NEWROWS, uint32_t NEWCOLS) { INIT(NEWROWS, NEWCOLS); }
    uint32_t NUMROWS() const { return ROWS; }
    uint32_t NUMCOLS() const { return COLS; }

    void SETV(uint32_t R, uint32_t C, double V);
    double GETV(uint32_t R, uint32_t C) const;
    void USETV(uint32_t R, uint32_t C, double V);  // outside the matrix: ignored
    double UGETV(uint32_t R, uint32_t C) const;    // outside the matrix: 0
    double* GETPOINTER();
    bool ISGOOD() const;
    void TESTDATA(uint32_t& NUMROWS, uint32_t& NUMCOLS) const;
    TDMatrix T() const;
    void LOAD(const std::string& FNAME);
    void SAVE(const std::string& FNAME) const;

    // Row-major elements, read-only (ROWS·COLS of them for a valid matrix).
    std::span<const double> Elements() const;
    bool SharesStorageWith(const TDMatrix& other) const { return DATA && DATA == other.DATA; }

    // Copies D into the storage in order; D must hold ROWS·COLS values.
    friend void ARRAYTOMATRIX(TDMatrix& M, std::span<const double> D);

private:
    void MakePrivate();
    double& At(uint32_t r, uint32_t c) { return (*DATA)[static_cast<std::size_t>(r) * COLS + c]; }
    double At(uint32_t r, uint32_t c) const { return (*DATA)[static_cast<std::size_t>(r) * COLS + c]; }
    friend class DMatrixAccess;

    std::shared_ptr<std::vector<double>> DATA;
    uint32_t ROWS = 0;
    uint32_t COLS = 0;
};

void ARRAYTOMATRIX(TDMatrix& M, std::span<const double> D);

TDMatrix MZEROS(uint32_t NUMROWS, uint32_t NUMCOLS);
TDMatrix MONES(uint32_t NUMROWS, uint32_t NUMCOLS);
TDMatrix MEYE(uint32_t N);
TDMatrix MRANDOM(uint32_t NUMROWS, uint32_t NUMCOLS);
TDMatrix MINC(uint32_t NUMROWS, uint32_t NUMCOLS);
TDMatrix MDIAG(const TDMatrix& D);

TDMatrix operator+(const TDMatrix& A, const TDMatrix& B);
TDMatrix operator-(const TDMatrix& A, const TDMatrix& B);
TDMatrix operator-(const TDMatrix& A);
TDMatrix operator+(const TDMatrix& A, double K);
TDMatrix operator+(double K, const TDMatrix& A);
TDMatrix operator-(const TDMatrix& A, double K);
TDMatrix operator-(double K, const TDMatrix& A);
TDMatrix operator*(const TDMatrix& A, double K);
TDMatrix operator*(double K, const TDMatrix& A);
TDMatrix operator*(const TDMatrix& A, const TDMatrix& B);
TDMatrix MADD(const TDMatrix& A, const TDMatrix& B);
TDMatrix MPOW(const TDMatrix& M, int32_t N);

TDMatrix MTRAN(const TDMatrix& M);
TDMatrix MINV(const TDMatrix& M);
TDMatrix MINV_FAST(const TDMatrix& M);
TDMatrix MELEMENTMULT(const TDMatrix& A, const TDMatrix& B);
bool MISEQUAL(const TDMatrix& A, const TDMatrix& B, double EPS);
double MMAX(const TDMatrix& M);
double MMIN(const TDMatrix& M);
double MMAXABS(const TDMatrix& M);
double MTRACE(const TDMatrix& M);
TDMatrix MGETDIAG(const TDMatrix& M);
TDMatrix MFUNC(const TDMatrix& A, TDoubleFunc F);
TDMatrix MHFLIP(const TDMatrix& M);
TDMatrix MCOLSUM(const TDMatrix& M);
TDMatrix MCOLSQUARESUM(const TDMatrix& M);
TDMatrix MROWSUM(const TDMatrix& M);
TDMatrix MCOLMAX(const TDMatrix& M);
TDMatrix MCOLMIN(const TDMatrix& M);
TDMatrix MCOLCENTER(const TDMatrix& M);
TDMatrix MCROP(const TDMatrix& M, uint32_t UPROW, uint32_t LEFTCOL, uint32_t DOWNROW, uint32_t RIGHTCOL);
TDMatrix MONECOL(const TDMatrix& M, uint32_t COL);
TDMatrix MONEROW(const TDMatrix& M, uint32_t ROW);
TDMatrix MSTAMP(const TDMatrix& M, const TDMatrix& S, uint32_t DROW, uint32_t DCOL);
TDMatrix MSTAMPCOL(const TDMatrix& M, const TDMatrix& S, uint32_t COL);
TDMatrix MSTAMPROW(const TDMatrix& M, const TDMatrix& S, uint32_t ROW);
TDMatrix MCONV(const TDMatrix& A, const TDMatrix& B);

}  // namespace qv
