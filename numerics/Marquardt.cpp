/*
 * Minimises a function by damped Gauss-Newton steps. Each outer pass takes the gradient and
 * Hessian at the current point; the inner loop then solves for a direction, searches along it and
 * raises the damping until the result is acceptable. Convergence leads to one last undamped step,
 * so that H_inv comes from the plain Hessian. The optional log is per-thread state, opened
 * beforehand by SAVEMARQUARDT and used up by one run.
 */
#include "numerics/Marquardt.h"

#include <fstream>

#include "numerics/ArithmeticFault.h"
#include "numerics/GaussJordan.h"
#include "numerics/LineSearch.h"
#include "numerics/TextFormat.h"

namespace qv {
namespace {

struct MarquardtLog {
    bool WRITELOGFILE = false;
    std::ofstream LOGFILE;
};
thread_local MarquardtLog gLog;

void LogLine(int32_t iter, double f, double lambda) {
    if (gLog.WRITELOGFILE)
        gLog.LOGFILE << IntegerField(iter, 4) << "   " << ScientificField(f, 12) << "   "
                     << ScientificField(lambda, 12) << '\n';
}

}  // namespace

void SAVEMARQUARDT(const std::string& FileName) {
    // An open stream cannot be opened again, and turning exceptions on while an error state is set
    // would throw at once, so closing and clearing come first. A failed open throws before the
    // flag below is set.
    if (gLog.LOGFILE.is_open()) gLog.LOGFILE.close();
    gLog.LOGFILE.clear();
    gLog.LOGFILE.exceptions(std::ios::failbit | std::ios::badbit);
    gLog.LOGFILE.open(FileName, std::ios::out | std::ios::trunc);
    gLog.WRITELOGFILE = true;
}

void MARQUARDT(TFuncNVar Func, THessGrad HessGrad, const TVector& X, int32_t Lb, int32_t Ub, int32_t MaxIter,
               double Tol, double& F_min, const TVector& G, const TMatrix& H_inv, double& Det) {
    FaultCheck check("MARQUARDT");
    // The extra column holds the right-hand side, -G, and after the elimination the step.
    const int32_t ub1 = Ub + 1;
    TVector oldX, deltaX;
    TMatrix a, h;
    DIMVECTOR(oldX, Ub);
    DIMVECTOR(deltaX, Ub);
    DIMMATRIX(a, Ub, ub1);
    DIMMATRIX(h, Ub, Ub);

    auto solve = [&](double lambda) {
        for (int32_t i = Lb; i <= Ub; ++i) {
            // The elimination overwrites a, so each attempt rebuilds it from h, which stays intact
            // while the damping is raised.
            for (int32_t j = Lb; j <= Ub; ++j) a[i][j] = h[i][j];
            if (lambda > 0.0) a[i][i] = (1.0 + lambda) * h[i][i];
            a[i][ub1] = -G[i];
        }
        GAUSSJORDAN(a, Lb, Ub, ub1, Det);
        // Returning here leaves H_inv with the inverse from the last solve that succeeded.
        if (MATHERR() != MATOK) return false;
        for (int32_t i = Lb; i <= Ub; ++i)
            for (int32_t j = Lb; j <= Ub; ++j) H_inv[i][j] = a[i][j];
        return true;
    };
    auto end = [&](int32_t code) {
        SETERRCODE(code);
        if (gLog.WRITELOGFILE) {
            // The flag is cleared before closing because close can throw with the stream's
            // exceptions on; logging is then off all the same.
            gLog.WRITELOGFILE = false;
            gLog.LOGFILE.close();
        }
        check.Finish();
    };

    if (gLog.WRITELOGFILE) gLog.LOGFILE << "Marquardt\n" << "Iter         F            Lambda\n";
    double lambda = LAMBDA0;
    int32_t iter = 0;
    F_min = Func(X);
    for (;;) {
        LogLine(iter, F_min, lambda);
        for (int32_t i = Lb; i <= Ub; ++i) oldX[i] = X[i];
        HessGrad(X, G, h);
        check.Poll();
        // Without iterations X is left alone, and only the undamped inverse and determinant at
        // that point are computed.
        if (MaxIter < 1) {
            end(solve(0.0) ? OPTOK : OPTSING);
            return;
        }
        // An exact fit cannot decrease any further: take it as converged rather than letting
        // the damping factor run away.
        if (F_min == 0.0) break;
        ++iter;
        // X is the last accepted point here, but H_inv still belongs to the damped system of the
        // previous iteration.
        if (iter > MaxIter) {
            end(OPTNONCONV);
            return;
        }
        double f1;
        for (;;) {
            if (!solve(lambda)) {
                end(OPTSING);
                return;
            }
            for (int32_t i = Lb; i <= Ub; ++i) {
                // A rejected trial has moved X, so each search starts again from the accepted
                // point.
                X[i] = oldX[i];
                deltaX[i] = a[i][ub1];
            }
            double r = 0.1;
            LINMIN(Func, X, deltaX, Lb, Ub, r, 100, 0.01, f1);
            check.Poll();
            // A rise smaller than the relative tolerance still passes: with F_min = 4 it may be
            // just under 4e-10. Otherwise the damping grows tenfold; starting from 0.01, the sixth
            // failure in a row, at 1000, ends the run.
            if (f1 - F_min < FTOL * F_min) break;
            lambda *= 10.0;
            if (lambda > LAMBDAMAX) {
                // Every trial was worse: return the last accepted point, not the last trial.
                for (int32_t i = Lb; i <= Ub; ++i) X[i] = oldX[i];
                end(OPTBIGLAMBDA);
                return;
            }
        }
        lambda *= 0.1;
        F_min = f1;
        if (COMPVEC(X, oldX, Lb, Ub, Tol)) break;
    }
    // Final undamped Gauss-Newton step. When its system is singular the parameters stay
    // where the iterations left them instead of taking a step from a failed solve.
    HessGrad(X, G, h);
    const bool solved = solve(0.0);
    if (solved) {
        for (int32_t i = Lb; i <= Ub; ++i) X[i] = X[i] + a[i][ub1];
        F_min = Func(X);
    }
    LogLine(iter, F_min, 0.0);
    end(solved ? OPTOK : OPTSING);
}

}  // namespace qv
