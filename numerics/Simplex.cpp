#include "numerics/Simplex.h"

#include <cmath>
#include <fstream>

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
    TMatrix p;
    TVector f, pbar, pstar, p2star;
    DIMMATRIX(p, m, Ub);
    DIMVECTOR(f, m);
    DIMVECTOR(pbar, Ub);
    DIMVECTOR(pstar, Ub);
    DIMVECTOR(p2star, Ub);
    TIntVector others;  // the vertices other than the worst, in order
    DIMINTVECTOR(others, n);
    int32_t iter = 1;
    double f0 = MAXNUM;

    for (int32_t i = Lb; i <= m; ++i)
        for (int32_t j = 0; j <= Ub; ++j) p[i][j] = X[j];
    for (int32_t i = Lb; i <= Ub; ++i) p[i][i] = STEP * p[i][i];
    for (int32_t i = Lb; i <= m; ++i) f[i] = Func(p[i]);

    auto replace = [&](int32_t h, const TVector& q, double y) {
        f[h] = y;
        double* ph = p[h].data();
        for (int32_t j = Lb; j <= Ub; ++j) ph[j] = q[j];
    };

    int32_t l, h;
    double maxCorr;
    bool converged;
    do {
        l = Lb;
        h = Lb;
        for (int32_t i = Lb + 1; i <= m; ++i) {
            if (f[i] < f[l])
                l = i;
            else if (f[i] > f[h])
                h = i;
        }
        if (f[l] < f0) f0 = f[l];
        if (gLog.WRITELOGFILE) gLog.LOGFILE << IntegerField(iter, 4) << "   " << ScientificField(f0, 12) << '\n';

        // The centroid of the vertices other than h, each column summed in vertex order. The
        // vertices to sum are listed first, so that no branch on h, which the processor could
        // not predict, sits in the sums.
        int32_t count = 0;
        for (int32_t i = Lb; i <= m; ++i) {
            others[count] = i;
            count += i != h ? 1 : 0;
        }
        for (int32_t j = Lb; j <= Ub; ++j) {
            double sum = 0.0;
            for (int32_t c = 0; c < n; ++c) sum += p[others[c]][j];
            pbar[j] = sum / n;
        }
        for (int32_t j = Lb; j <= Ub; ++j) pstar[j] = 2.0 * pbar[j] - p[h][j];
        const double ystar = Func(pstar);

        if (ystar < f[l]) {
            for (int32_t j = Lb; j <= Ub; ++j) p2star[j] = 3.0 * pstar[j] - 2.0 * pbar[j];
            const double y2star = Func(p2star);
            if (y2star < f[l])
                replace(h, p2star, y2star);
            else
                replace(h, pstar, ystar);
        } else {
            bool better = false;
            for (int32_t i = Lb; i <= m && !better; ++i)
                if (i != h && ystar < f[i]) better = true;
            if (better) {
                replace(h, pstar, ystar);
            } else {
                if (ystar <= f[h]) replace(h, pstar, ystar);
                for (int32_t j = Lb; j <= Ub; ++j) p2star[j] = 0.5 * (p[h][j] + pbar[j]);
                const double y2star = Func(p2star);
                if (y2star > f[h]) {
                    for (int32_t i = Lb; i <= m; ++i)
                        for (int32_t j = Lb; j <= Ub; ++j) p[i][j] = 0.5 * (p[i][j] + p[l][j]);
                    for (int32_t i = Lb; i <= m; ++i)
                        if (i != l) f[i] = Func(p[i]);
                } else {
                    replace(h, p2star, y2star);
                }
            }
        }
        maxCorr = 0.0;
        for (int32_t j = Lb; j <= Ub; ++j) {
            const double d = std::fabs(p[h][j] - p[l][j]);
            if (d > maxCorr) maxCorr = d;
        }
        // A fault (a model dividing by a zero parameter) ends the run now rather than after
        // the remaining iterations on not-a-numbers.
        check.Poll();
        ++iter;
        converged = maxCorr < Tol;
    } while (!converged && iter <= MaxIter);

    for (int32_t j = Lb; j <= Ub; ++j) X[j] = p[l][j];
    F_min = f[l];
    if (gLog.WRITELOGFILE) {
        gLog.WRITELOGFILE = false;
        gLog.LOGFILE.close();
    }
    // Meeting the tolerance in the last permitted iteration is success, not non-convergence.
    SETERRCODE(converged ? OPTOK : OPTNONCONV);
    check.Finish();
}

}  // namespace qv
