#pragma once
// The numerical library's foundation: dynamic vectors and matrices, shared records,
// procedure types, constants, the allocators and the error code every routine reports to.
//
// A vector or matrix is a handle to shared storage: copying a handle, or passing it to a
// routine, does not copy the elements, so a routine writes into its caller's elements (the
// fitted parameters, the covariance matrix). Resizing always gives the resized handle its own
// storage; other holders keep the old one. The library and its callers use indices 1..n.
//
// The error code and the other library state are per thread: a program that fits on one
// thread sees one process-wide code, and two fitting threads never disturb each other.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

template <typename T>
class DynArray {
public:
    DynArray() = default;

    // Element access never copies: a const handle still writes into the shared storage.
    T& operator[](int32_t i) const {
        assert(i >= 0 && i < size_);
        return data_[i];
    }
    int32_t Length() const { return size_; }
    int32_t High() const { return size_ - 1; }
    bool HasStorage() const { return size_ > 0; }
    T* data() const { return data_; }
    bool SharesStorageWith(const DynArray& other) const { return data_ && data_ == other.data_; }

    // Gives this handle storage of n elements of its own: kept values up to the new length,
    // zero values after them.
    void Resize(int32_t n) {
        if (n <= 0) {
            store_.reset();
            data_ = nullptr;
            size_ = 0;
            return;
        }
        if (n == size_ && store_.use_count() == 1) return;
        std::shared_ptr<T[]> fresh = std::make_shared<T[]>(static_cast<std::size_t>(n));
        std::copy(data_, data_ + std::min(n, size_), fresh.get());
        store_ = std::move(fresh);
        data_ = store_.get();
        size_ = n;
    }
    void Fill(const T& v) const { std::fill(data_, data_ + size_, v); }

private:
    std::shared_ptr<T[]> store_;
    T* data_ = nullptr;
    int32_t size_ = 0;
};

struct Complex {
    double X = 0.0;  // real part
    double Y = 0.0;  // imaginary part
    friend bool operator==(const Complex&, const Complex&) = default;
};

struct StatClass {
    double INF = 0.0, SUP = 0.0;  // bounds of the class
    int32_t N = 0;
    double F = 0.0, D = 0.0;
};

struct TRegTest {
    double Vr = 0.0, R2 = 0.0, R2a = 0.0, F = 0.0;
    int32_t Nu1 = 0, Nu2 = 0;
};

// A text of at most 30 characters: a longer one keeps its first 30.
class Str30 {
public:
    static constexpr std::size_t kMaxLength = 30;
    Str30() = default;
    Str30(std::string_view text) : text_(text.substr(0, kMaxLength)) {}
    const std::string& str() const { return text_; }
    friend bool operator==(const Str30&, const Str30&) = default;

private:
    std::string text_;
};

using TVector = DynArray<double>;
using TIntVector = DynArray<int32_t>;
using TCompVector = DynArray<Complex>;
using TBoolVector = DynArray<bool>;
using TStrVector = DynArray<std::string>;
using TStatClassVector = DynArray<StatClass>;
using TMatrix = DynArray<TVector>;
using TIntMatrix = DynArray<TIntVector>;
using TCompMatrix = DynArray<TCompVector>;
using TBoolMatrix = DynArray<TBoolVector>;
using TStrMatrix = DynArray<TStrVector>;

enum TOptAlgo : int32_t { NL_MARQ = 0, NL_SIMP = 1, NL_BFGS = 2, NL_SA = 3, NL_GA = 4 };
enum TRegMode : int32_t { OLS = 0, WLS = 1 };
enum RNG_Type : int32_t { RNG_MWC = 0, RNG_MT = 1, RNG_UVAG = 2 };
enum TMintVar : int32_t { Var_T = 0, Var_S = 1, Var_E = 2 };
enum TScale : int32_t { LinScale = 0, LogScale = 1 };
enum TGrid : int32_t { NoGrid = 0, HorizGrid = 1, VertiGrid = 2, BothGrid = 3 };

inline constexpr int32_t MAXARG = 26;
using TArgC = int32_t;  // 1..MAXARG

using TFunc = double (*)(double X);
using TFuncNVar = double (*)(const TVector& X);
using TEquations = void (*)(const TVector& X, const TVector& F);
using TDiffEqs = void (*)(double X, const TVector& Y, const TVector& YP);
using TJacobian = void (*)(const TVector& X, const TMatrix& D);
using TGradient = void (*)(const TVector& X, const TVector& G);
using THessGrad = void (*)(const TVector& X, const TVector& G, const TMatrix& H);
using TRegFunc = double (*)(double X, const TVector& B);
using TDerivProc = void (*)(double X, double Y, const TVector& B, const TVector& D);
using TWrapper = double (*)(TArgC ArgC, const TVector& ArgV);

// The library's own constants, as it computes with them (not the nearest <cfloat> values).
inline constexpr double PI = 3.141592653589793;
inline constexpr double TWOPI = 6.283185307179586;
inline constexpr double PIDIV2 = 1.5707963267948966;
inline constexpr double LN2 = 0.6931471805599453;
inline constexpr double LN10 = 2.302585092994046;
inline constexpr double LNPI = 1.1447298858494002;
inline constexpr double INVLN2 = 1.4426950408889634;
inline constexpr double INVLN10 = 0.4342944819032518;
inline constexpr double SQRTPI = 1.772453850905516;
inline constexpr double SQRT2PI = 2.5066282746310007;
inline constexpr double INVSQRT2PI = 0.3989422804014327;
inline constexpr double LNSQRT2PI = 0.9189385332046728;
inline constexpr double LN2PIDIV2 = 0.9189385332046728;
inline constexpr double SQRT2 = 1.4142135623730951;
inline constexpr double SQRT2DIV2 = 0.7071067811865476;
inline constexpr double GOLD = 1.618033988749895;
inline constexpr double CGOLD = 0.38196601125010515;
inline constexpr double MACHEP = 2.220446049250313e-16;
inline constexpr double MAXNUM = 1.797693134862315e308;
inline constexpr double MINNUM = 2.225073858507202e-308;
inline constexpr double MAXLOG = 709.782712893384;
inline constexpr double MINLOG = -708.3964185322641;
inline constexpr uint8_t MAXFAC = 170;
inline constexpr double MAXGAM = 171.624376956302;
inline constexpr double MAXLGM = 2.556348e305;
inline constexpr Complex C_ZERO{0.0, 0.0};
inline constexpr Complex C_ONE{1.0, 0.0};
inline constexpr Complex C_I{0.0, 1.0};
inline constexpr Complex C_PI{PI, 0.0};
inline constexpr Complex C_PI_DIV_2{PIDIV2, 0.0};
inline constexpr Complex C_INFINITY{MAXNUM, 0.0};
inline constexpr int32_t MAXSIZE = 32767;

// Error codes: three families share the numbers; the routine that set a code gives its meaning.
inline constexpr int32_t FOK = 0, FDOMAIN = -1, FSING = -2, FOVERFLOW = -3, FUNDERFLOW = -4,
                         FTLOSS = -5, FPLOSS = -6;
inline constexpr int32_t MATOK = 0, MATNONCONV = -1, MATSING = -2, MATERRDIM = -3, MATNOTPD = -4;
inline constexpr int32_t OPTOK = 0, OPTNONCONV = -1, OPTSING = -2, OPTBIGLAMBDA = -5,
                         NLMAXPAR = -6, NLNULLPAR = -7;

void SETERRCODE(int32_t ErrCode);
int32_t MATHERR();
double DEFAULTVAL(int32_t ErrCode, double DefVal);
void SETAUTOINIT(bool AutoInit);
bool GETAUTOINIT();

void DIMVECTOR(TVector& V, int32_t Ub);
void DIMINTVECTOR(TIntVector& V, int32_t Ub);
void DIMCOMPVECTOR(TCompVector& V, int32_t Ub);
void DIMBOOLVECTOR(TBoolVector& V, int32_t Ub);
void DIMSTRVECTOR(TStrVector& V, int32_t Ub);
void DIMMATRIX(TMatrix& A, int32_t Ub1, int32_t Ub2);
void DIMINTMATRIX(TIntMatrix& A, int32_t Ub1, int32_t Ub2);
void DIMCOMPMATRIX(TCompMatrix& A, int32_t Ub1, int32_t Ub2);
void DIMBOOLMATRIX(TBoolMatrix& A, int32_t Ub1, int32_t Ub2);
void DIMSTRMATRIX(TStrMatrix& A, int32_t Ub1, int32_t Ub2);

}  // namespace qv
