#include "numerics/Simplex.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/TextFormat.h"

namespace qv {
namespace {

struct SimplexLog {
    bool WRITELOGFILE = false;
    std::ofstream LOGFILE;
};
thread_local SimplexLog gLog;

}  // namespace

void SAVESIMPLEX(const std::string& FileName) {
    if (gLog.LOGFILE.is_open()) gLog.LOGFILE.close();
    gLog.LOGFILE.clear();
    gLog.LOGFILE.exceptions(std::ios::failbit | std::ios::badbit);
    gLog.LOGFILE.open(FileName, std::ios::out | std::ios::trunc);
    gLog.WRITELOGFILE = true;
}

void SIMPLEX(TFuncNVar Func, const TVector& X, int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, double& F_min) {
    FaultCheck check("SIMPLEX");
    if (MaxIter < 1) {
        F_min = Func(X);
        SETERRCODE(OPTOK);
        check.Finish();
        return;
    }
    if (gLog.WRITELOGFILE) gLog.LOGFILE << "Simplex\n" << "Iter         F\n";
    const int32_t n = Ub - Lb + 1;
    const int32_t m = Ub + 1;
    // The vertices Lb..m as the rows of one array, each with the elements 0..Ub of X: the
    // steps below read them without going through a handle per row.
    const int32_t width = Ub + 1;
    std::vector<double> rows(static_cast<std::size_t>(m + 1) * static_cast<std::size_t>(width));
    auto vertex = [&rows, width](int32_t i) { return rows.data() + static_cast<std::ptrdiff_t>(i) * width; };
    TVector f, pbar, pstar, p2star, trial;
    DIMVECTOR(f, m);
    DIMVECTOR(pbar, Ub);
    DIMVECTOR(pstar, Ub);
    DIMVECTOR(p2star, Ub);
    DIMVECTOR(trial, Ub);
    // The objective takes a vector: a vertex is evaluated as a copy of its whole row.
    auto evaluate = [&](int32_t i) {
        const double* row = vertex(i);
        double* t = trial.data();
        for (int32_t j = 0; j < width; ++j) t[j] = row[j];
        return Func(trial);
    };
    std::vector<const double*> others(static_cast<std::size_t>(n) + 1);  // the vertices other than the worst
    // Where n is a power of two, sum·(1/n) is sum/n exactly, and spares the wait for a division
    // in every step.
    const bool exactInverse = (n & (n - 1)) == 0;
    const double inverseN = 1.0 / n;
    int32_t iter = 1;
    double f0 = MAXNUM;

    for (int32_t i = Lb; i <= m; ++i) std::copy(X.data(), X.data() + width, vertex(i));
    for (int32_t i = Lb; i <= Ub; ++i) vertex(i)[i] = STEP * vertex(i)[i];
    for (int32_t i = Lb; i <= m; ++i) f[i] = evaluate(i);

    double* fv = f.data();
    double* centroid = pbar.data();
    double* reflected = pstar.data();
    double* other = p2star.data();
    auto replace = [&](int32_t h, const double* q, double y) {
        fv[h] = y;
        double* row = vertex(h);
        for (int32_t j = Lb; j <= Ub; ++j) row[j] = q[j];
    };

    int32_t l, h;
    double maxCorr;
    bool converged;
    do {
        l = Lb;
        h = Lb;
        for (int32_t i = Lb + 1; i <= m; ++i) {
            if (fv[i] < fv[l])
                l = i;
            else if (fv[i] > fv[h])
                h = i;
        }
        if (fv[l] < f0) f0 = fv[l];
        if (gLog.WRITELOGFILE) gLog.LOGFILE << IntegerField(iter, 4) << "   " << ScientificField(f0, 12) << '\n';
        const double* ph = vertex(h);
        const double* pl = vertex(l);

        // The centroid of the vertices other than h, each column summed in vertex order. The
        // vertices to sum are listed first, so that no branch on h, which the processor could
        // not predict, sits in the sums.
        int32_t count = 0;
        for (int32_t i = Lb; i <= m; ++i) {
            others[count] = vertex(i);
            count += i != h ? 1 : 0;
        }
        for (int32_t j = Lb; j <= Ub; ++j) {
            double sum = 0.0;
            for (int32_t c = 0; c < n; ++c) sum += others[c][j];
            centroid[j] = exactInverse ? sum * inverseN : sum / n;
        }
        for (int32_t j = Lb; j <= Ub; ++j) reflected[j] = 2.0 * centroid[j] - ph[j];
        const double ystar = Func(pstar);

        if (ystar < fv[l]) {
            for (int32_t j = Lb; j <= Ub; ++j) other[j] = 3.0 * reflected[j] - 2.0 * centroid[j];
            const double y2star = Func(p2star);
            if (y2star < fv[l])
                replace(h, other, y2star);
            else
                replace(h, reflected, ystar);
        } else {
            bool better = false;
            for (int32_t i = Lb; i <= m && !better; ++i)
                if (i != h && ystar < fv[i]) better = true;
            if (better) {
                replace(h, reflected, ystar);
            } else {
                if (ystar <= fv[h]) replace(h, reflected, ystar);
                for (int32_t j = Lb; j <= Ub; ++j) other[j] = 0.5 * (ph[j] + centroid[j]);
                const double y2star = Func(p2star);
                if (y2star > fv[h]) {
                    for (int32_t i = Lb; i <= m; ++i) {
                        double* pi = vertex(i);
                        for (int32_t j = Lb; j <= Ub; ++j) pi[j] = 0.5 * (pi[j] + pl[j]);
                    }
                    for (int32_t i = Lb; i <= m; ++i)
                        if (i != l) fv[i] = evaluate(i);
                } else {
                    replace(h, other, y2star);
                }
            }
        }
        maxCorr = 0.0;
        for (int32_t j = Lb; j <= Ub; ++j) {
            const double d = std::fabs(ph[j] - pl[j]);
            if (d > maxCorr) maxCorr = d;
        }
        // A fault (a model dividing by a zero parameter) ends the run now rather than after
        // the remaining iterations on not-a-numbers.
        check.Poll();
        ++iter;
        converged = maxCorr < Tol;
    } while (!converged && iter <= MaxIter);

    std::copy(vertex(l) + Lb, vertex(l) + Ub + 1, X.data() + Lb);
    F_min = fv[l];
    if (gLog.WRITELOGFILE) {
        gLog.WRITELOGFILE = false;
        gLog.LOGFILE.close();
    }
    // Meeting the tolerance in the last permitted iteration is success, not non-convergence.
    SETERRCODE(converged ? OPTOK : OPTNONCONV);
    check.Finish();
}

}  // namespace qv
