/*
 * Minimises a function inside a box by breeding a population of trial points, with settings kept
 * per thread between runs. GENALG fills the population at random, then alternates GENPOP, which
 * breeds and mutates, with COMPFUNC, which evaluates and sorts. The sort is what selects: after it
 * the rows 1..NS are the survivors, and GENPOP overwrites the rows behind them. The best point is
 * copied out to X as soon as it is found, because later mutation may destroy its row.
 */
#include "numerics/GeneticAlgorithm.h"

#include <cmath>
#include <fstream>
#include <utility>

#include "numerics/ArithmeticFault.h"
#include "numerics/ElementaryFunctions.h"
#include "numerics/RandomGenerators.h"
#include "numerics/TextFormat.h"

namespace qv {
namespace {

struct GeneticState {
    int32_t GA_NP = 200;
    int32_t GA_NG = 40;
    double GA_SR = 0.6;
    double GA_MR = 0.1;
    double GA_HR = 0.5;
    bool WRITELOGFILE = false;
    std::ofstream LOGFILE;
};
thread_local GeneticState gGa;

// The product is cut, not rounded: 5 individuals at a rate of 0.5 leave 2 survivors.
int32_t Survivors(int32_t np, double sr) { return static_cast<int32_t>(std::trunc(np * sr)); }

// One run's population: rows 1..GA_NP, columns LB..UB.
struct Population {
    TMatrix C1, C2, D, P;
    TVector F, XMIN, RANGE;
    int32_t LB = 0, UB = 0;

    // Redraws the whole individual from the box instead of disturbing its old values. The method
    // can be const because only elements of the matrices are written; F[i] is out of date until
    // the next COMPFUNC.
    void MUTATE(int32_t i) const {
        for (int32_t j = LB; j <= UB; ++j) {
            C1[i][j] = XMIN[j] + RANGEN3() * RANGE[j];
            C2[i][j] = XMIN[j] + RANGEN3() * RANGE[j];
            D[i][j] = RANGEN3();
            P[i][j] = (1.0 - D[i][j]) * C2[i][j] + D[i][j] * C1[i][j];
        }
    }

    // Each coordinate of each chromosome comes from either parent independently, while the
    // dominance is drawn anew and not inherited. Row i must differ from both parents, which GENPOP
    // ensures by i > NS.
    void CROSS(int32_t i1, int32_t i2, int32_t i) const {
        for (int32_t j = LB; j <= UB; ++j) {
            C1[i][j] = C1[RANGEN3() < 0.5 ? i1 : i2][j];
            C2[i][j] = C2[RANGEN3() < 0.5 ? i1 : i2][j];
            D[i][j] = RANGEN3();
            P[i][j] = (1.0 - D[i][j]) * C2[i][j] + D[i][j] * C1[i][j];
        }
    }

    // With equal chromosomes the blend gives P whatever D is, so neither P nor the objective
    // changes; what changes is what the offspring can inherit.
    void HOMOZYGOTE(int32_t i) const {
        for (int32_t j = LB; j <= UB; ++j) {
            C1[i][j] = P[i][j];
            C2[i][j] = P[i][j];
        }
    }
};

double GA_FUNC(TFuncNVar FUNC, int32_t i, const TMatrix& P, int32_t LB, int32_t UB) {
    TVector x;
    DIMVECTOR(x, UB);
    for (int32_t j = LB; j <= UB; ++j) x[j] = P[i][j];
    return FUNC(x);
}

// Sorts ascending by objective, swapping F and the rows of all four matrices together so that a
// row index keeps meaning one individual.
void COMPFUNC(TFuncNVar FUNC, const TVector& X, const Population& pop, int32_t& ITER, double& F_MIN) {
    GeneticState& s = gGa;
    const int32_t np = s.GA_NP;
    for (int32_t i = 1; i <= np; ++i) pop.F[i] = GA_FUNC(FUNC, i, pop.P, pop.LB, pop.UB);
    for (int32_t i = 1; i <= np - 1; ++i) {
        int32_t k = i;
        for (int32_t m = i + 1; m <= np; ++m)
            if (pop.F[m] < pop.F[k]) k = m;
        std::swap(pop.F[i], pop.F[k]);
        for (const TMatrix* a : {&pop.P, &pop.C1, &pop.C2, &pop.D})
            for (int32_t j = pop.LB; j <= pop.UB; ++j) std::swap((*a)[i][j], (*a)[k][j]);
    }
    if (s.WRITELOGFILE) s.LOGFILE << IntegerField(ITER, 5) << ScientificField(pop.F[1], 12) << '\n';
    // X changes on a strict improvement only, so of equal values the first one found is kept.
    if (pop.F[1] < F_MIN) {
        F_MIN = pop.F[1];
        for (int32_t j = pop.LB; j <= pop.UB; ++j) X[j] = pop.P[1][j];
    }
    ++ITER;
}

// The first loop reads F of the survivors alone, whose rows it leaves untouched, so the values of
// the last COMPFUNC still hold there.
void GENPOP(TFuncNVar FUNC, int32_t NS, const Population& pop) {
    GeneticState& s = gGa;
    for (int32_t i = NS + 1; i <= s.GA_NP; ++i) {
        const int32_t i1 = static_cast<int32_t>(std::trunc(NS * RANGEN3())) + 1;
        int32_t i2 = i1;
        // A generator seeded below 65536 repeats nearly the same number: after enough equal
        // draws the next survivor is the second parent, so breeding cannot hang.
        for (int32_t draws = 0; i2 == i1; ++draws)
            i2 = draws < GA_MAXPARENTDRAWS ? static_cast<int32_t>(std::trunc(NS * RANGEN3())) + 1 : i1 % NS + 1;
        const double f0 = FMAX(pop.F[i1], pop.F[i2]);
        for (int32_t tries = 1;; ++tries) {
            pop.CROSS(i1, i2, i);
            if (GA_FUNC(FUNC, i, pop.P, pop.LB, pop.UB) <= f0 || tries >= GA_MAXCROSSTRIES) break;
        }
    }
    // Survivors are mutated too, including the best row. Mutation comes first, so a freshly drawn
    // individual can be made homozygous in the same pass.
    for (int32_t i = 1; i <= s.GA_NP; ++i) {
        if (RANGEN3() < s.GA_MR) pop.MUTATE(i);
        if (RANGEN3() < s.GA_HR) pop.HOMOZYGOTE(i);
    }
}

}  // namespace

// NP and SR are taken or refused as a pair: NP = 3 with SR = 0.5 would leave one survivor, so both
// keep their old values while NG, MR and HR are still judged separately.
void INITGAPARAMS(int32_t NP, int32_t NG, double SR, double MR, double HR) {
    GeneticState& s = gGa;
    const int32_t np = NP > 0 ? NP : s.GA_NP;
    const double sr = SR > 0.0 && SR < 1.0 ? SR : s.GA_SR;
    // Fewer than two survivors leave no second parent to draw: the breeding would never end.
    if (Survivors(np, sr) >= 2) {
        s.GA_NP = np;
        s.GA_SR = sr;
    }
    if (NG > 0) s.GA_NG = NG;
    if (MR > 0.0 && MR < 1.0) s.GA_MR = MR;
    if (HR > 0.0 && HR < 1.0) s.GA_HR = HR;
}

void GETGAPARAMS(int32_t& NP, int32_t& NG, double& SR, double& MR, double& HR) {
    NP = gGa.GA_NP;
    NG = gGa.GA_NG;
    SR = gGa.GA_SR;
    MR = gGa.GA_MR;
    HR = gGa.GA_HR;
}

void GA_CREATELOGFILE(const std::string& LOGFILENAME) {
    GeneticState& s = gGa;
    if (s.LOGFILE.is_open()) s.LOGFILE.close();
    // Error bits left from an earlier log would make the exceptions call throw at once. From then
    // on a failed open or write throws.
    s.LOGFILE.clear();
    s.LOGFILE.exceptions(std::ios::failbit | std::ios::badbit);
    s.LOGFILE.open(LOGFILENAME, std::ios::out | std::ios::trunc);
    s.LOGFILE << "Genetic Algorithm\n" << " Iter          F \n";
    s.WRITELOGFILE = true;
}

void GENALG(TFuncNVar FUNC, const TVector& X, const TVector& XMIN, const TVector& XMAX, int32_t LB, int32_t UB,
            double& F_MIN) {
    FaultCheck check("GENALG");
    GeneticState& s = gGa;
    SETERRCODE(0);
    INITGEN(ClockSeed());
    Population pop;
    pop.LB = LB;
    pop.UB = UB;
    DIMMATRIX(pop.C1, s.GA_NP, UB);
    DIMMATRIX(pop.C2, s.GA_NP, UB);
    DIMMATRIX(pop.D, s.GA_NP, UB);
    DIMMATRIX(pop.P, s.GA_NP, UB);
    DIMVECTOR(pop.F, s.GA_NP);
    DIMVECTOR(pop.RANGE, UB);
    pop.XMIN = XMIN;
    for (int32_t j = LB; j <= UB; ++j) pop.RANGE[j] = XMAX[j] - XMIN[j];
    const int32_t ns = Survivors(s.GA_NP, s.GA_SR);
    int32_t iter = 0;
    F_MIN = MAXNUM;
    for (int32_t i = 1; i <= s.GA_NP; ++i) pop.MUTATE(i);
    COMPFUNC(FUNC, X, pop, iter, F_MIN);
    check.Poll();
    // With the default settings the 41 COMPFUNC calls make 8200 evaluations, and the 80 children
    // of each of the 40 generations add at least 3200 more.
    for (int32_t g = 0; g < s.GA_NG; ++g) {
        GENPOP(FUNC, ns, pop);
        COMPFUNC(FUNC, X, pop, iter, F_MIN);
        check.Poll();
    }
    if (s.WRITELOGFILE) {
        s.WRITELOGFILE = false;
        s.LOGFILE.close();
    }
    check.Finish();
}

}  // namespace qv
