/*
 * Implements a dense matrix of doubles whose storage several matrices can share, with element
 * access, text files, arithmetic, two inversions and helpers that reduce, crop, stamp and
 * convolve. Element writers call MakePrivate first, so a change does not reach another holder of
 * the same storage; LOAD replaces the storage outright. Free functions that return a matrix leave
 * their arguments unchanged and fill new results through DMatrixAccess, many of them by way of
 * Map, Zip or Columns. Arithmetic on mismatched sizes and the inversion of singular input end in
 * DMatrixError, file failures in std::ios_base::failure.
 */
#include "numerics/DynMatrix.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ios>
#include <random>
#include <sstream>

namespace qv {

// The free functions work on the elements directly.
class DMatrixAccess {
public:
    static double& at(TDMatrix& m, uint32_t r, uint32_t c) { return m.At(r, c); }
    static double at(const TDMatrix& m, uint32_t r, uint32_t c) { return m.At(r, c); }
    // Gives the storage without MakePrivate and without a null test, so writing through it is only
    // right for a matrix the calling function has just constructed.
    static std::vector<double>& data(TDMatrix& m) { return *m.DATA; }
    static const std::vector<double>& data(const TDMatrix& m) {
        static const std::vector<double> none;  // immutable: the elements of a matrix never sized
        return m.DATA ? *m.DATA : none;
    }
};

namespace {

using Acc = DMatrixAccess;

// The format must hold exactly four %lld conversions, since the arguments are passed on as long
// long; text beyond 255 characters is cut off.
std::string Format(const char* fmt, long long a, long long b, long long c, long long d) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

std::string General(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

void CheckSameSize(const TDMatrix& a, const TDMatrix& b, const char* fmt) {
    if (a.NUMROWS() != b.NUMROWS() || a.NUMCOLS() != b.NUMCOLS())
        throw DMatrixError(Format(fmt, a.NUMROWS(), a.NUMCOLS(), b.NUMROWS(), b.NUMCOLS()));
}

// Applies f to each element in storage order. The second loop bound keeps the read inside the
// source when that matrix has no elements.
template <typename F>
TDMatrix Map(const TDMatrix& a, F f) {
    TDMatrix r(a.NUMROWS(), a.NUMCOLS());
    const std::vector<double>& src = Acc::data(a);
    std::vector<double>& dst = Acc::data(r);
    for (std::size_t i = 0; i < dst.size() && i < src.size(); ++i) dst[i] = f(src[i]);
    return r;
}

// Combines two matrices element by element. The loop is bounded by the result alone, which takes
// its size from a, so callers run CheckSameSize first.
template <typename F>
TDMatrix Zip(const TDMatrix& a, const TDMatrix& b, F f) {
    TDMatrix r(a.NUMROWS(), a.NUMCOLS());
    const std::vector<double>& x = Acc::data(a);
    const std::vector<double>& y = Acc::data(b);
    std::vector<double>& dst = Acc::data(r);
    for (std::size_t i = 0; i < dst.size(); ++i) dst[i] = f(x[i], y[i]);
    return r;
}

// Per-column reduction into a 1 × COLS row.
template <typename F>
TDMatrix Columns(const TDMatrix& m, F f) {
    TDMatrix r(1, m.NUMCOLS());
    for (uint32_t c = 0; c < m.NUMCOLS(); ++c) {
        // Starting from row 0 rather than from a constant lets the same loop serve sums, maxima
        // and minima; a column without rows gives 0.
        double acc = m.NUMROWS() > 0 ? Acc::at(m, 0, c) : 0.0;
        for (uint32_t i = 1; i < m.NUMROWS(); ++i) acc = f(acc, Acc::at(m, i, c));
        Acc::at(r, 0, c) = acc;
    }
    return r;
}

[[noreturn]] void Io(const std::string& what) { throw std::ios_base::failure(what); }

// The number syntax of the file format: optional sign, digits, optional decimal point with
// digits, optional exponent.
bool ParseNumber(const std::string& token, double& value) {
    std::size_t i = 0;
    const std::size_t n = token.size();
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." and "+" do
    // not.
    std::size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++digits;
    if (i < n && token[i] == '.') {
        ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(token[i]))) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    // The whole token must be used up: "1.5x" stops at the x and is refused.
    if (i != n) return false;
    // Converted only after the syntax check, because strtod by itself would also accept
    // hexadecimal numbers, "inf" and "nan", or stop quietly at trailing text.
    value = std::strtod(token.c_str(), nullptr);
    return true;
}

// " 1.5000000000000000E+000": sign or blank, 17 significant digits, a three-digit exponent.
std::string SaveFormat(double v) {
    if (std::isnan(v)) return " Nan";
    if (std::isinf(v)) return v > 0 ? " +Inf" : "-Inf";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.16E", std::fabs(v));
    std::string s(buf);
    const std::size_t e = s.find('E');
    // The exponent is taken apart and printed again because printf writes as few as two digits:
    // 1500 comes out as 1.5000000000000000E+03 and leaves here with the tail E+003.
    const int exponent = std::atoi(s.c_str() + e + 1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    // The sign was removed by fabs above and is put back here as one leading character; negative
    // zero gets the blank, like positive zero.
    return (std::signbit(v) && v != 0.0 ? "-" : " ") + s.substr(0, e) + tail;
}

}  // namespace

// Sets the shape and touches the storage only when the element count changes. Going from 2 × 3 to
// 3 × 2 keeps the same six values, still shared if they were shared; a larger count keeps the old
// values at the front of the storage and adds zeros behind them.
void TDMatrix::INIT(uint32_t NEWROWS, uint32_t NEWCOLS) {
    const std::size_t n = static_cast<std::size_t>(NEWROWS) * NEWCOLS;
    if (!DATA)
        DATA = std::make_shared<std::vector<double>>(n, 0.0);
    else if (DATA->size() != n) {
        // Must come before the resize, which would otherwise change the element count under other
        // matrices that hold the same storage.
        MakePrivate();
        DATA->resize(n, 0.0);
    }
    ROWS = NEWROWS;
    COLS = NEWCOLS;
}

// The copy-on-write step: afterwards DATA is not null and this matrix was its sole owner when the
// count was read. Storage that is already unshared is kept, so repeated writes do not copy again.
void TDMatrix::MakePrivate() {
    if (!DATA)
        DATA = std::make_shared<std::vector<double>>();
    else if (DATA.use_count() > 1)
        DATA = std::make_shared<std::vector<double>>(*DATA);
}

static std::string PositionMessage(uint32_t rows, uint32_t cols, uint32_t r, uint32_t c) {
    return Format("Invalid (row,col) value. Matrix is (%lld,%lld), element required is (%lld,%lld)", rows, cols, r, c);
}

void TDMatrix::SETV(uint32_t R, uint32_t C, double V) {
    MakePrivate();
    if (R >= ROWS || C >= COLS) throw DMatrixError(PositionMessage(ROWS, COLS, R, C));
    At(R, C) = V;
}

double TDMatrix::GETV(uint32_t R, uint32_t C) const {
    if (R >= ROWS || C >= COLS) throw DMatrixError(PositionMessage(ROWS, COLS, R, C));
    return At(R, C);
}

// The unchecked counterpart of SETV: a position outside the matrix is ignored instead of raising
// an error, just as UGETV reads 0 there.
void TDMatrix::USETV(uint32_t R, uint32_t C, double V) {
    MakePrivate();
    if (R < ROWS && C < COLS) At(R, C) = V;
}

double TDMatrix::UGETV(uint32_t R, uint32_t C) const { return R < ROWS && C < COLS ? At(R, C) : 0.0; }

// Writes through the returned pointer bypass MakePrivate, so sharing is ended here, once. The
// pointer may dangle after LOAD or after an INIT that changes the element count.
double* TDMatrix::GETPOINTER() {
    MakePrivate();
    return DATA->data();
}

bool TDMatrix::ISGOOD() const {
    return DATA && ROWS >= 1 && COLS >= 1 && DATA->size() == static_cast<std::size_t>(ROWS) * COLS;
}

// The sizes are handed out before any test, so the caller has them even when an exception follows.
// The null test must precede the size comparison, which reads DATA.
void TDMatrix::TESTDATA(uint32_t& NUMROWS, uint32_t& NUMCOLS) const {
    NUMROWS = ROWS;
    NUMCOLS = COLS;
    if (!DATA) throw DMatrixError("Invalid matrix: nil data");
    if (ROWS == 0) throw DMatrixError("Invalid number of rows:" + std::to_string(ROWS));
    if (COLS == 0) throw DMatrixError("Invalid number of columns:" + std::to_string(COLS));
    if (DATA->size() != static_cast<std::size_t>(ROWS) * COLS)
        throw DMatrixError("Invalid matrix: incompatible data size");
}

TDMatrix TDMatrix::T() const { return MTRAN(*this); }

std::span<const double> TDMatrix::Elements() const { return Acc::data(*this); }

void TDMatrix::SAVE(const std::string& FNAME) const {
    std::ofstream out(FNAME, std::ios::binary | std::ios::trunc);
    if (!out) Io("Cannot create file " + FNAME);
    for (uint32_t r = 0; r < ROWS; ++r) {
        for (uint32_t c = 0; c < COLS; ++c) out << SaveFormat(At(r, c)) << ' ';
        out << "\r\n";
    }
    // Buffered output may fail only when it reaches the file, so it is flushed before the final
    // state test.
    out.flush();
    if (!out) Io("Cannot write file " + FNAME);
}

void TDMatrix::LOAD(const std::string& FNAME) {
    std::ifstream in(FNAME, std::ios::binary);
    if (!in) Io("Cannot open file " + FNAME);
    // Rows are the lines that hold numbers: a last line without a line end counts, blank
    // lines (trailing ones in particular) do not.
    std::vector<double> values;
    // Values and line count are gathered in locals and stored after the last check, so a failed
    // load leaves the matrix as it was.
    uint32_t lines = 0;
    std::string line;
    while (std::getline(in, line)) {
        for (char& ch : line)
            if (ch == '\t' || ch == '\r') ch = ' ';
        std::istringstream words(line);
        std::string token;
        bool any = false;
        while (words >> token) {
            double v;
            if (!ParseNumber(token, v)) Io("Invalid number in file " + FNAME);
            values.push_back(v);
            any = true;
        }
        if (any) ++lines;
    }
    // The loop also ends at the normal end of the file; bad() singles out a real read error.
    if (in.bad()) Io("Cannot read file " + FNAME);
    if (lines < 1 || values.empty() || values.size() % lines != 0)
        throw DMatrixError("File: " + FNAME + " Bad file format: can not load matrix");
    // A new vector rather than an overwrite: matrices sharing the old storage keep their values.
    DATA = std::make_shared<std::vector<double>>(std::move(values));
    ROWS = lines;
    COLS = static_cast<uint32_t>(DATA->size() / lines);
}

void ARRAYTOMATRIX(TDMatrix& M, std::span<const double> D) {
    if (D.size() != static_cast<std::size_t>(M.ROWS) * M.COLS)
        throw DMatrixError("Const Array size does not match Matrix size");
    // Storage shared with another matrix is copied first, as for every other writer.
    M.MakePrivate();
    M.DATA->assign(D.begin(), D.end());
}

TDMatrix MZEROS(uint32_t NUMROWS, uint32_t NUMCOLS) { return TDMatrix(NUMROWS, NUMCOLS); }

TDMatrix MONES(uint32_t NUMROWS, uint32_t NUMCOLS) {
    TDMatrix m(NUMROWS, NUMCOLS);
    std::fill(Acc::data(m).begin(), Acc::data(m).end(), 1.0);
    return m;
}

TDMatrix MEYE(uint32_t N) {
    TDMatrix m(N, N);
    for (uint32_t i = 0; i < N; ++i) Acc::at(m, i, i) = 1.0;
    return m;
}

TDMatrix MRANDOM(uint32_t NUMROWS, uint32_t NUMCOLS) {
    // One generator per thread, seeded once on that thread's first call, so threads need no lock
    // and successive calls continue one sequence. Values lie in [0, 1).
    thread_local std::mt19937_64 gen{std::random_device{}()};
    std::uniform_real_distribution<double> u(0.0, 1.0);
    TDMatrix m(NUMROWS, NUMCOLS);
    for (double& v : Acc::data(m)) v = u(gen);
    return m;
}

TDMatrix MINC(uint32_t NUMROWS, uint32_t NUMCOLS) {
    TDMatrix m(NUMROWS, NUMCOLS);
    std::vector<double>& d = Acc::data(m);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<double>(i);
    return m;
}

TDMatrix MDIAG(const TDMatrix& D) {
    const std::vector<double>& d = Acc::data(D);
    // The order comes from the element count, so a row and a column of n values both give an n × n
    // matrix.
    const uint32_t n = D.NUMROWS() * D.NUMCOLS();
    TDMatrix m(n, n);
    for (uint32_t i = 0; i < n; ++i) Acc::at(m, i, i) = d[i];
    return m;
}

TDMatrix operator+(const TDMatrix& A, const TDMatrix& B) {
    CheckSameSize(A, B, "Cannot add matrix (%lld,%lld) with matrix (%lld,%lld)");
    return Zip(A, B, [](double x, double y) { return x + y; });
}
TDMatrix MADD(const TDMatrix& A, const TDMatrix& B) { return A + B; }

TDMatrix operator-(const TDMatrix& A, const TDMatrix& B) {
    CheckSameSize(A, B, "Cannot subtract matrix (%lld,%lld) with matrix (%lld,%lld)");
    return Zip(A, B, [](double x, double y) { return x - y; });
}

TDMatrix operator-(const TDMatrix& A) {
    return Map(A, [](double x) { return -x; });
}
TDMatrix operator+(const TDMatrix& A, double K) {
    return Map(A, [K](double x) { return x + K; });
}
TDMatrix operator+(double K, const TDMatrix& A) {
    return Map(A, [K](double x) { return K + x; });
}
TDMatrix operator-(const TDMatrix& A, double K) {
    return Map(A, [K](double x) { return x - K; });
}
TDMatrix operator-(double K, const TDMatrix& A) {
    return Map(A, [K](double x) { return K - x; });
}
TDMatrix operator*(const TDMatrix& A, double K) {
    return Map(A, [K](double x) { return x * K; });
}
TDMatrix operator*(double K, const TDMatrix& A) {
    return Map(A, [K](double x) { return K * x; });
}

// Row-by-column product. The inner sizes must agree, and the sum starts at 0, so an inner size of
// zero yields zeros.
TDMatrix operator*(const TDMatrix& A, const TDMatrix& B) {
    if (A.NUMCOLS() != B.NUMROWS())
        throw DMatrixError(Format("Cannot multiply matrix (%lld,%lld) with matrix (%lld,%lld)", A.NUMROWS(),
                                  A.NUMCOLS(), B.NUMROWS(), B.NUMCOLS()));
    TDMatrix r(A.NUMROWS(), B.NUMCOLS());
    for (uint32_t i = 0; i < A.NUMROWS(); ++i)
        for (uint32_t j = 0; j < B.NUMCOLS(); ++j) {
            double s = 0.0;
            for (uint32_t k = 0; k < A.NUMCOLS(); ++k) s += Acc::at(A, i, k) * Acc::at(B, k, j);
            Acc::at(r, i, j) = s;
        }
    return r;
}

namespace {

// Raises by repeated squaring. r already holds one factor, so the loop spreads n − 1 over the
// binary digits. For n = 5, d runs 4, 2, 1: p becomes a², then a⁴, and the last pass multiplies r
// = a by a⁴. Exponent 0 gives the identity; from 2 upwards a non-square matrix fails in the
// product.
TDMatrix Power(const TDMatrix& a, uint64_t n) {
    if (n == 0) return MEYE(a.NUMROWS());
    TDMatrix r = a, p = a;
    for (uint64_t d = n - 1; d >= 1; d /= 2) {
        if (d % 2 == 1) r = r * p;
        // Skipped on the last pass, where the square would not be used.
        if (d / 2 >= 1) p = p * p;
    }
    return r;
}

}  // namespace

TDMatrix MPOW(const TDMatrix& M, int32_t N) {
    // Widened before negation, since the lowest int32_t has no positive counterpart in 32 bits.
    if (N < 0) return Power(MINV(M), static_cast<uint64_t>(-static_cast<int64_t>(N)));
    return Power(M, static_cast<uint64_t>(N));
}

TDMatrix MTRAN(const TDMatrix& M) {
    TDMatrix r(M.NUMCOLS(), M.NUMROWS());
    for (uint32_t i = 0; i < M.NUMROWS(); ++i)
        for (uint32_t j = 0; j < M.NUMCOLS(); ++j) Acc::at(r, j, i) = Acc::at(M, i, j);
    return r;
}

// Gauss-Jordan inversion in place with full pivoting. Rows and columns are not moved during
// elimination; ri[k] and ci[k] record where the k-th pivot lies, and the two loops at the end put
// the result in order.
TDMatrix MINV(const TDMatrix& M) {
    if (M.NUMCOLS() != M.NUMROWS()) throw DMatrixError("Cannot invert non-square matrix");
    const uint32_t n = M.NUMROWS();
    TDMatrix a(n, n);
    // Elements are copied into the new storage because the elimination overwrites them, and M must
    // stay intact.
    Acc::data(a) = Acc::data(M);
    std::vector<uint32_t> ri(n), ci(n);
    for (uint32_t i = 0; i < n; ++i) ri[i] = ci[i] = i;
    // Relative to the largest element, so scaling the whole matrix does not by itself make it
    // singular.
    const double tol = 1e-15 * MMAXABS(M);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t bl = k, bm = k;
        double pivot = Acc::at(a, ri[k], ci[k]);
        // Searches the rows and columns not yet used as pivots for the largest magnitude, which
        // limits the growth of rounding errors.
        for (uint32_t l = k; l < n; ++l)
            for (uint32_t m = k; m < n; ++m)
                if (std::fabs(Acc::at(a, ri[l], ci[m])) > std::fabs(pivot)) {
                    pivot = Acc::at(a, ri[l], ci[m]);
                    bl = l;
                    bm = m;
                }
        // A zero matrix has a zero tolerance: a zero pivot is singular whatever the scale.
        if (std::fabs(pivot) < tol || pivot == 0.0)
            throw DMatrixError("Singular matrix: Pivot is " + General(pivot) + ", max element = " + General(tol));
        std::swap(ri[k], ri[bl]);
        std::swap(ci[k], ci[bm]);
        const uint32_t r = ri[k], c = ci[k];
        // The pivot's place takes its reciprocal, the first entry of the inverse to be stored over
        // the input; the row scaling below already multiplies by it.
        Acc::at(a, r, c) = 1.0 / pivot;
        for (uint32_t j = 0; j < n; ++j)
            if (j != k) Acc::at(a, r, ci[j]) *= Acc::at(a, r, c);
        for (uint32_t i = 0; i < n; ++i) {
            if (i == k) continue;
            const uint32_t s = ri[i];
            // Saved before the row is updated, because the pivot column entry is needed for each
            // element and is itself overwritten after the loop.
            const double f = Acc::at(a, s, c);
            for (uint32_t j = 0; j < n; ++j)
                if (j != k) Acc::at(a, s, ci[j]) -= f * Acc::at(a, r, ci[j]);
            Acc::at(a, s, c) = -f * Acc::at(a, r, c);
        }
    }
    // Undoes the pivot order: the value at (ri[i], ci[j]) belongs at (ci[i], ri[j]). Rows are
    // settled first, then columns, each through t, since direct moves would overwrite values still
    // to be read. For rows (0, 2) and (4, 0) the pivots are 4 and 2, ri is 1, 0 and ci is 0, 1;
    // the stored rows (0, 0.5) and (0.25, 0) become (0, 0.25) and (0.5, 0).
    std::vector<double> t(n);
    for (uint32_t l = 0; l < n; ++l) {
        for (uint32_t m = 0; m < n; ++m) t[ci[m]] = Acc::at(a, ri[m], l);
        for (uint32_t e = 0; e < n; ++e) Acc::at(a, e, l) = t[e];
    }
    for (uint32_t m = 0; m < n; ++m) {
        for (uint32_t e = 0; e < n; ++e) t[ri[e]] = Acc::at(a, m, ci[e]);
        for (uint32_t f = 0; f < n; ++f) Acc::at(a, m, f) = t[f];
    }
    return a;
}

// Gauss-Jordan with row pivoting only: the row operations that reduce a to a diagonal are repeated
// on an identity matrix r, which becomes the inverse once its rows are divided by the pivots.
TDMatrix MINV_FAST(const TDMatrix& M) {
    if (M.NUMCOLS() != M.NUMROWS()) throw DMatrixError("Cannot invert non-square matrix");
    const uint32_t n = M.NUMROWS();
    TDMatrix a(n, n);
    Acc::data(a) = Acc::data(M);
    TDMatrix r = MEYE(n);
    // An absolute limit, unlike the one in MINV: 1e-11 times the identity is refused here but
    // inverted there.
    constexpr double tol = 1e-10;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = i;
        for (uint32_t j = i + 1; j < n; ++j)
            if (std::fabs(Acc::at(a, j, i)) > std::fabs(Acc::at(a, k, i))) k = j;
        const double p = Acc::at(a, k, i);
        if (std::fabs(p) < tol) throw DMatrixError("Singular matrix: Pivot is " + General(p));
        if (k != i) {
            // Columns left of i are finished and not read again for these rows, so the swap in a
            // starts at i; r needs its full rows.
            for (uint32_t l = i; l < n; ++l) std::swap(Acc::at(a, i, l), Acc::at(a, k, l));
            for (uint32_t l = 0; l < n; ++l) std::swap(Acc::at(r, i, l), Acc::at(r, k, l));
        }
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const double f = -Acc::at(a, j, i) / p;
            for (uint32_t l = 0; l < n; ++l) Acc::at(r, j, l) += f * Acc::at(r, i, l);
            // Column i itself is left as it stands, not set to zero, because later steps read only
            // the columns to its right and the diagonal.
            for (uint32_t l = i + 1; l < n; ++l) Acc::at(a, j, l) += f * Acc::at(a, i, l);
        }
    }
    for (uint32_t j = 0; j < n; ++j) {
        // Still the pivot of step j, as later steps change only columns beyond j in this row. For
        // rows (2, 1) and (0, 4), r arrives as (1, −0.25) and (0, 1), and dividing by 2 and 4
        // gives (0.5, −0.125) and (0, 0.25).
        const double d = Acc::at(a, j, j);
        if (std::fabs(d) < tol) throw DMatrixError("Singular matrix: Pivot has been " + General(d));
        const double inv = 1.0 / d;
        for (uint32_t l = 0; l < n; ++l) Acc::at(r, j, l) *= inv;
    }
    return r;
}

TDMatrix MELEMENTMULT(const TDMatrix& A, const TDMatrix& B) {
    CheckSameSize(A, B, "Cannot Element-wise mutiply matrix (%lld,%lld) with matrix (%lld,%lld)");
    return Zip(A, B, [](double x, double y) { return x * y; });
}

// Different shapes compare unequal without an error. A difference of exactly EPS still counts as
// equal, and the negated test makes any element that is not a number unequal, even to itself.
bool MISEQUAL(const TDMatrix& A, const TDMatrix& B, double EPS) {
    if (A.NUMROWS() != B.NUMROWS() || A.NUMCOLS() != B.NUMCOLS()) return false;
    const std::vector<double>& x = Acc::data(A);
    const std::vector<double>& y = Acc::data(B);
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!(std::fabs(x[i] - y[i]) <= EPS)) return false;
    return true;
}

double MMAX(const TDMatrix& M) {
    const std::vector<double>& d = Acc::data(M);
    return d.empty() ? 0.0 : *std::max_element(d.begin(), d.end());
}

double MMIN(const TDMatrix& M) {
    const std::vector<double>& d = Acc::data(M);
    return d.empty() ? 0.0 : *std::min_element(d.begin(), d.end());
}

double MMAXABS(const TDMatrix& M) {
    double m = 0.0;
    // With m as the first argument, std::max keeps m when v is not a number, so such elements are
    // passed over.
    for (double v : Acc::data(M)) m = std::max(m, std::fabs(v));
    return m;
}

double MTRACE(const TDMatrix& M) {
    double s = 0.0;
    for (uint32_t i = 0; i < std::min(M.NUMROWS(), M.NUMCOLS()); ++i) s += Acc::at(M, i, i);
    return s;
}

// The result is a column as long as the shorter side, so a non-square matrix is accepted; MTRACE
// sums the same elements.
TDMatrix MGETDIAG(const TDMatrix& M) {
    const uint32_t n = std::min(M.NUMROWS(), M.NUMCOLS());
    TDMatrix r(n, 1);
    for (uint32_t i = 0; i < n; ++i) Acc::at(r, i, 0) = Acc::at(M, i, i);
    return r;
}

TDMatrix MFUNC(const TDMatrix& A, TDoubleFunc F) { return Map(A, F); }

TDMatrix MHFLIP(const TDMatrix& M) {
    TDMatrix r(M.NUMROWS(), M.NUMCOLS());
    for (uint32_t i = 0; i < M.NUMROWS(); ++i)
        for (uint32_t j = 0; j < M.NUMCOLS(); ++j) Acc::at(r, i, j) = Acc::at(M, i, M.NUMCOLS() - 1 - j);
    return r;
}

TDMatrix MCOLSUM(const TDMatrix& M) {
    return Columns(M, [](double acc, double v) { return acc + v; });
}

// Not built on Columns, which would take the first row's value unsquared as its starting sum.
TDMatrix MCOLSQUARESUM(const TDMatrix& M) {
    TDMatrix r(1, M.NUMCOLS());
    for (uint32_t c = 0; c < M.NUMCOLS(); ++c) {
        double s = 0.0;
        for (uint32_t i = 0; i < M.NUMROWS(); ++i) s += Acc::at(M, i, c) * Acc::at(M, i, c);
        Acc::at(r, 0, c) = s;
    }
    return r;
}

TDMatrix MROWSUM(const TDMatrix& M) {
    TDMatrix r(M.NUMROWS(), 1);
    for (uint32_t i = 0; i < M.NUMROWS(); ++i) {
        double s = 0.0;
        for (uint32_t c = 0; c < M.NUMCOLS(); ++c) s += Acc::at(M, i, c);
        Acc::at(r, i, 0) = s;
    }
    return r;
}

// An element that is not a number fails the comparison and is passed over, unless it stands in row
// 0, where it stays; MCOLMIN does the same.
TDMatrix MCOLMAX(const TDMatrix& M) {
    return Columns(M, [](double acc, double v) { return v > acc ? v : acc; });
}

TDMatrix MCOLMIN(const TDMatrix& M) {
    return Columns(M, [](double acc, double v) { return v < acc ? v : acc; });
}

// Subtracts each column's mean: 1, 2, 6 has mean 3 and becomes −2, −1, 3. Without rows there is no
// mean to form, and M is returned as it is.
TDMatrix MCOLCENTER(const TDMatrix& M) {
    if (M.NUMROWS() == 0) return M;
    const TDMatrix sums = MCOLSUM(M);
    TDMatrix r(M.NUMROWS(), M.NUMCOLS());
    for (uint32_t c = 0; c < M.NUMCOLS(); ++c) {
        const double mean = Acc::at(sums, 0, c) / M.NUMROWS();
        for (uint32_t i = 0; i < M.NUMROWS(); ++i) Acc::at(r, i, c) = Acc::at(M, i, c) - mean;
    }
    return r;
}

// Both corners are inclusive and counted from zero, so rows 1 to 3 give three rows.
TDMatrix MCROP(const TDMatrix& M, uint32_t UPROW, uint32_t LEFTCOL, uint32_t DOWNROW, uint32_t RIGHTCOL) {
    // Counts in signed arithmetic: crossed bounds are an error, not a huge unsigned count.
    const int64_t nr = static_cast<int64_t>(DOWNROW) - UPROW + 1;
    const int64_t nc = static_cast<int64_t>(RIGHTCOL) - LEFTCOL + 1;
    if (nr <= 0 || nc <= 0)
        throw DMatrixError("Invalid number of rows/cols:" + std::to_string(nr) + "/" + std::to_string(nc));
    if (static_cast<int64_t>(DOWNROW) > static_cast<int64_t>(M.NUMROWS()) - 1 ||
        static_cast<int64_t>(RIGHTCOL) > static_cast<int64_t>(M.NUMCOLS()) - 1)
        throw DMatrixError("Invalid number of rows/cols:" + std::to_string(DOWNROW) + "/" + std::to_string(RIGHTCOL));
    TDMatrix r(static_cast<uint32_t>(nr), static_cast<uint32_t>(nc));
    for (uint32_t i = 0; i < nr; ++i)
        for (uint32_t j = 0; j < nc; ++j) Acc::at(r, i, j) = Acc::at(M, UPROW + i, LEFTCOL + j);
    return r;
}

// For a matrix without rows the subtraction wraps to 4294967295, which MCROP then rejects against
// the actual size; MONEROW behaves likewise without columns.
TDMatrix MONECOL(const TDMatrix& M, uint32_t COL) { return MCROP(M, 0, COL, M.NUMROWS() - 1, COL); }
TDMatrix MONEROW(const TDMatrix& M, uint32_t ROW) { return MCROP(M, ROW, 0, ROW, M.NUMCOLS() - 1); }

TDMatrix MSTAMP(const TDMatrix& M, const TDMatrix& S, uint32_t DROW, uint32_t DCOL) {
    // Summed in 64 bits, so a large offset cannot wrap round and appear to fit.
    if (static_cast<uint64_t>(M.NUMROWS()) < static_cast<uint64_t>(S.NUMROWS()) + DROW ||
        static_cast<uint64_t>(M.NUMCOLS()) < static_cast<uint64_t>(S.NUMCOLS()) + DCOL)
        throw DMatrixError(Format("Matrix(%lld,%lld) does not fit im matrix(%lld,%lld)!", S.NUMROWS(), S.NUMCOLS(),
                                  M.NUMROWS(), M.NUMCOLS()));
    TDMatrix r(M.NUMROWS(), M.NUMCOLS());
    Acc::data(r) = Acc::data(M);
    for (uint32_t i = 0; i < S.NUMROWS(); ++i)
        for (uint32_t j = 0; j < S.NUMCOLS(); ++j) Acc::at(r, DROW + i, DCOL + j) = Acc::at(S, i, j);
    return r;
}

// S may be wider than one column: COL is where its left edge lands, with its top at row 0.
TDMatrix MSTAMPCOL(const TDMatrix& M, const TDMatrix& S, uint32_t COL) { return MSTAMP(M, S, 0, COL); }
TDMatrix MSTAMPROW(const TDMatrix& M, const TDMatrix& S, uint32_t ROW) { return MSTAMP(M, S, ROW, 0); }

// Full convolution of each row of A with each row of B; row i of A and row j of B give row i·(rows
// of B) + j. The rows (1, 2) and (1, 1, 1) give (1, 3, 3, 2), of width 2 + 3 − 1 = 4.
TDMatrix MCONV(const TDMatrix& A, const TDMatrix& B) {
    // An empty row convolves to nothing. Handled apart because the width formula would give 2 for
    // widths 0 and 3, and would wrap round for two zero widths.
    if (A.NUMCOLS() == 0 || B.NUMCOLS() == 0) return TDMatrix(A.NUMROWS() * B.NUMROWS(), 0);
    TDMatrix r(A.NUMROWS() * B.NUMROWS(), A.NUMCOLS() + B.NUMCOLS() - 1);
    for (uint32_t i = 0; i < A.NUMROWS(); ++i)
        for (uint32_t j = 0; j < B.NUMROWS(); ++j)
            for (uint32_t k = 0; k < A.NUMCOLS(); ++k)
                for (uint32_t l = 0; l < B.NUMCOLS(); ++l)
                    Acc::at(r, i * B.NUMROWS() + j, k + l) += Acc::at(A, i, k) * Acc::at(B, j, l);
    return r;
}

}  // namespace qv
