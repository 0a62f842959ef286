/*
 * Minimises a function of several variables from its values and gradients. BFGS starts with the
 * unit matrix as inverse Hessian, so its first direction is steepest descent; it then repeats a
 * line search, a matrix correction built from the changes in point and gradient, and the choice of
 * a new direction. Its normal returns go through TERMINATE, which sets the result code and ends
 * logging. The log state is per thread, so SAVEBFGS must be called on the thread that will run
 * BFGS.
 */
#include "numerics/QuasiNewton.h"

#include <cmath>
#include <fstream>

#include "numerics/ArithmeticFault.h"
#include "numerics/LineSearch.h"
#include "numerics/TextFormat.h"

namespace qv {
namespace {

struct BfgsLog {
    bool WRITELOGFILE = false;
    std::ofstream LOGFILE;
};
thread_local BfgsLog gLog;

// The flag drops before close(), which can throw because SAVEBFGS turns on stream exceptions; even
// then the next run does not log.
void TERMINATE(int32_t ERRCODE) {
    SETERRCODE(ERRCODE);
    if (gLog.WRITELOGFILE) {
        gLog.WRITELOGFILE = false;
        gLog.LOGFILE.close();
    }
}

}  // namespace

void SAVEBFGS(const std::string& FILENAME) {
    if (gLog.LOGFILE.is_open()) gLog.LOGFILE.close();
    gLog.LOGFILE.clear();
    // clear() has to come first, since exceptions() throws at once when an old error bit is still
    // set. From here on a failed open throws before the flag is set.
    gLog.LOGFILE.exceptions(std::ios::failbit | std::ios::badbit);
    gLog.LOGFILE.open(FILENAME, std::ios::out | std::ios::trunc);
    gLog.WRITELOGFILE = true;
}

void BFGS(TFuncNVar FUNC, TGradient GRADIENT, const TVector& X, int32_t LB, int32_t UB, int32_t MAXITER,
          double TOL, double& F_MIN, const TVector& G, const TMatrix& H_INV) {
    FaultCheck check("BFGS");
    TVector oldx, oldg, deltax, dx, dg, hdg, r1dx, r2hdg, u, p2u;
    for (TVector* v : {&oldx, &oldg, &deltax, &dx, &dg, &hdg, &r1dx, &r2hdg, &u, &p2u}) DIMVECTOR(*v, UB);

    F_MIN = FUNC(X);
    GRADIENT(X, G);
    for (int32_t i = LB; i <= UB; ++i)
        for (int32_t j = LB; j <= UB; ++j) H_INV[i][j] = i == j ? 1.0 : 0.0;
    check.Poll();

    if (MAXITER < 1) {
        TERMINATE(OPTOK);
        check.Finish();
        return;
    }
    if (gLog.WRITELOGFILE) gLog.LOGFILE << "BFGS\n" << "Iter         F\n";

    double gmax = 0.0;
    for (int32_t i = LB; i <= UB; ++i) gmax = std::fmax(gmax, std::fabs(G[i]));
    if (gmax < MACHEP) {
        TERMINATE(OPTOK);
        check.Finish();
        return;
    }
    for (int32_t i = LB; i <= UB; ++i) deltax[i] = -G[i];
    int32_t iter = 0;
    for (;;) {
        if (gLog.WRITELOGFILE) gLog.LOGFILE << IntegerField(iter, 4) << "   " << ScientificField(F_MIN, 12) << '\n';
        ++iter;
        // Tested after the log line, so the last objective is logged too: with MAXITER = 1 the log
        // gets rows 0 and 1 unless the first step ends the run.
        if (iter > MAXITER) {
            TERMINATE(OPTNONCONV);
            check.Finish();
            return;
        }
        // The step is never longer than 1 in any coordinate before the line search scales it.
        double dmax = 0.0;
        for (int32_t i = LB; i <= UB; ++i) dmax = std::fmax(dmax, std::fabs(deltax[i]));
        // Dividing by the largest component keeps the direction: (4, -2) becomes (1, -0.5).
        if (dmax > 1.0)
            for (int32_t i = LB; i <= UB; ++i) deltax[i] = deltax[i] / dmax;
        for (int32_t i = LB; i <= UB; ++i) {
            oldx[i] = X[i];
            oldg[i] = G[i];
        }
        double a = 1.0;
        LINMIN(FUNC, X, deltax, LB, UB, a, 10, 0.01, F_MIN);
        GRADIENT(X, G);
        check.Poll();
        for (int32_t i = LB; i <= UB; ++i) {
            dx[i] = X[i] - oldx[i];
            dg[i] = G[i] - oldg[i];
        }
        double p1 = 0.0, p2 = 0.0;
        for (int32_t i = LB; i <= UB; ++i) {
            double s = 0.0;
            for (int32_t j = LB; j <= UB; ++j) s += H_INV[i][j] * dg[j];
            hdg[i] = s;
        }
        for (int32_t i = LB; i <= UB; ++i) {
            p1 += dx[i] * dg[i];
            p2 += dg[i] * hdg[i];
        }
        // The point or the gradient did not change: nothing is left to correct, and the point
        // reached is the result.
        if (p1 == 0.0 || p2 == 0.0) {
            TERMINATE(OPTOK);
            check.Finish();
            return;
        }
        // With one parameter, H = 1, dx = 2 and dg = 4: p1 = 8, p2 = 16, u = 0, and H becomes 1 +
        // 0.5 - 1 = 0.5, which is dx/dg.
        const double r1 = 1.0 / p1, r2 = 1.0 / p2;
        for (int32_t i = LB; i <= UB; ++i) {
            r1dx[i] = r1 * dx[i];
            r2hdg[i] = r2 * hdg[i];
            u[i] = r1dx[i] - r2hdg[i];
            p2u[i] = p2 * u[i];
        }
        for (int32_t i = LB; i <= UB; ++i) {
            double* hi = H_INV[i].data();
            for (int32_t j = LB; j <= UB; ++j)
                hi[j] = hi[j] + r1dx[i] * dx[j] - r2hdg[i] * hdg[j] + p2u[i] * u[j];
        }
        for (int32_t i = LB; i <= UB; ++i) {
            double s = 0.0;
            for (int32_t j = LB; j <= UB; ++j) s += H_INV[i][j] * G[j];
            deltax[i] = -s;
        }
        check.Poll();
        if (COMPVEC(X, oldx, LB, UB, TOL)) {
            TERMINATE(OPTOK);
            check.Finish();
            return;
        }
    }
}

}  // namespace qv
