#include "numerics/Simplex.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "numerics/SimplexSteps.h"
#include "numerics/TextFormat.h"

namespace qv {
namespace {

struct SimplexLog {
    bool WRITELOGFILE = false;
    std::ofstream LOGFILE;
};
thread_local SimplexLog gLog;

// Any number of parameters at Lb..Ub: the vertices as the rows of one array, each with the
// elements 0..Ub of X, so that the steps read them without going through a handle per row.
class RowSpace {
public:
    RowSpace(int32_t Lb, int32_t Ub)
        : lb_(Lb), ub_(Ub), n_(Ub - Lb + 1), width_(Ub + 1),
          rows_(static_cast<std::size_t>(n_ + 1) * static_cast<std::size_t>(width_)),
          others_(static_cast<std::size_t>(n_) + 1), exactInverse_((n_ & (n_ - 1)) == 0), inverseN_(1.0 / n_) {
        DIMVECTOR(centroid_, Ub);
        DIMVECTOR(reflected_, Ub);
        DIMVECTOR(other_, Ub);
        DIMVECTOR(trial_, Ub);
    }
    int32_t Count() const { return n_ + 1; }
    void Start(const TVector& X) {
        for (int32_t i = 0; i <= n_; ++i) std::copy(X.data(), X.data() + width_, Row(i));
        for (int32_t i = 0; i < n_; ++i) Row(i)[lb_ + i] = STEP * Row(i)[lb_ + i];
    }
    // Vertex(l) is a copy, so the rows may be overwritten from it.
    void Restart(int32_t l) { Start(Vertex(l)); }
    // The objective takes a vector: a vertex is evaluated as a copy of its whole row.
    const TVector& Vertex(int32_t i) {
        std::copy(Row(i), Row(i) + width_, trial_.data());
        return trial_;
    }
    const TVector& Reflect(int32_t h) {
        // The vertices to sum are listed first, so that no branch on h, which the processor
        // could not predict, sits in the sums.
        int32_t count = 0;
        for (int32_t i = 0; i <= n_; ++i) {
            others_[static_cast<std::size_t>(count)] = Row(i);
            count += i != h ? 1 : 0;
        }
        double* centroid = centroid_.data();
        for (int32_t j = lb_; j <= ub_; ++j) {
            double sum = 0.0;
            for (int32_t c = 0; c < n_; ++c) sum += others_[static_cast<std::size_t>(c)][j];
            // Where n is a power of two, sum·(1/n) is sum/n exactly, without a division.
            centroid[j] = exactInverse_ ? sum * inverseN_ : sum / n_;
        }
        const double* ph = Row(h);
        for (int32_t j = lb_; j <= ub_; ++j) reflected_[j] = 2.0 * centroid[j] - ph[j];
        return reflected_;
    }
    const TVector& Expand() {
        for (int32_t j = lb_; j <= ub_; ++j) other_[j] = 3.0 * reflected_[j] - 2.0 * centroid_[j];
        return other_;
    }
    const TVector& Contract(int32_t h) {
        const double* ph = Row(h);
        for (int32_t j = lb_; j <= ub_; ++j) other_[j] = 0.5 * (ph[j] + centroid_[j]);
        return other_;
    }
    void TakeReflected(int32_t h) { std::copy(reflected_.data() + lb_, reflected_.data() + ub_ + 1, Row(h) + lb_); }
    void TakeOther(int32_t h) { std::copy(other_.data() + lb_, other_.data() + ub_ + 1, Row(h) + lb_); }
    void Shrink(int32_t l) {
        const double* pl = Row(l);
        for (int32_t i = 0; i <= n_; ++i) {
            double* pi = Row(i);
            for (int32_t j = lb_; j <= ub_; ++j) pi[j] = 0.5 * (pi[j] + pl[j]);
        }
    }
    double Distance(int32_t h, int32_t l) {
        const double* ph = Row(h);
        const double* pl = Row(l);
        double largest = 0.0;
        for (int32_t j = lb_; j <= ub_; ++j) {
            const double d = std::fabs(ph[j] - pl[j]);
            if (d > largest) largest = d;
        }
        return largest;
    }
    void Result(int32_t l, const TVector& X) { std::copy(Row(l) + lb_, Row(l) + ub_ + 1, X.data() + lb_); }

private:
    double* Row(int32_t i) { return rows_.data() + static_cast<std::ptrdiff_t>(i) * width_; }
    int32_t lb_, ub_, n_, width_;
    std::vector<double> rows_;
    std::vector<const double*> others_;  // the vertices other than the worst
    bool exactInverse_;
    double inverseN_;
    TVector centroid_, reflected_, other_, trial_;
};

}  // namespace

void SAVESIMPLEX(const std::string& FileName) {
    if (gLog.LOGFILE.is_open()) gLog.LOGFILE.close();
    gLog.LOGFILE.clear();
    gLog.LOGFILE.exceptions(std::ios::failbit | std::ios::badbit);
    gLog.LOGFILE.open(FileName, std::ios::out | std::ios::trunc);
    gLog.WRITELOGFILE = true;
}

namespace simplexlog {

std::ostream* Start() {
    if (!gLog.WRITELOGFILE) return nullptr;
    gLog.LOGFILE << "Simplex\n" << "Iter         F\n";
    return &gLog.LOGFILE;
}

void Iteration(std::ostream& log, int32_t iter, double f0) {
    log << IntegerField(iter, 4) << "   " << ScientificField(f0, 12) << '\n';
}

void Finish() {
    gLog.WRITELOGFILE = false;
    gLog.LOGFILE.close();
}

}  // namespace simplexlog

void SIMPLEX(TFuncNVar Func, const TVector& X, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, double& F_min,
             TMinimumSearch Search) {
    RowSpace space(Lb, Ub);
    if (Search == nullptr)
        SimplexRun(space, Func, X, MaxIter, Tol, F_min);
    else
        SimplexRun(space, Func, X, MaxIter, Tol, F_min, Search);
}

}  // namespace qv
