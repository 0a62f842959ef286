// The per-voxel gamma-variate fit against GSL's Levenberg-Marquardt (used only here), on
// generated clean and noisy 40-frame curves with the program's own fit windows, both from the
// program's start values: fits per second on one core, and how often each fit is as good as
// the better of the two (sum of squares within 1 % of the better one's, or the fitted curves'
// RMS difference under 0.1 % of the peak). Goals: the program as good on at least 98 % of the
// curves, at no less than 1.5 times GSL's rate on the mixed set.
#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_multifit_nlinear.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/GammaFit.h"
#include "perfusion/VoxelCurves.h"
#include "support/GammaCurves.h"

namespace {

constexpr int32_t kFrames = 40;
constexpr int kCurvesPerKind = 2000;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct Curve {
    std::vector<float> y;  // frames 0..T-1, in single precision as the program holds them
    qv::FitWindow window;
    double peak = 0.0;
};

enum Set { kClean, kNoisy, kMixed };

// Clean curves, noisy ones (relative noise 5 % to 20 %), or both alternately.
const std::vector<Curve>& Curves(Set set) {
    static const std::array<std::vector<Curve>, 3> sets = [] {
        std::vector<Curve> clean, noisy, mixed;
        for (int i = 0; i < kCurvesPerKind; ++i) {
            for (int noisyCurve = 0; noisyCurve < 2; ++noisyCurve) {
                const double noise = noisyCurve ? 0.05 + 0.15 * i / (kCurvesPerKind - 1) : 0.0;
                const auto g = qv::test::MakeGammaCurve(64 + noisyCurve, i, kFrames, noise);
                Curve c;
                c.y.assign(g.y.begin(), g.y.end());
                const auto top = std::max_element(c.y.begin(), c.y.end());
                c.peak = *top;
                c.window = qv::gammaFitWindow(c.y, static_cast<float>(top - c.y.begin()), 1);
                (noisyCurve ? noisy : clean).push_back(c);
                mixed.push_back(c);
            }
        }
        return std::array<std::vector<Curve>, 3>{clean, noisy, mixed};
    }();
    return sets[set];
}

// The fit's abscissas and values at vector indices 1..T (index I is frame I - 1).
struct Problem {
    qv::TVector x, y;
    int32_t lb, ub;
    explicit Problem(const Curve& c) : lb(c.window.start), ub(c.window.end) {
        qv::DIMVECTOR(x, kFrames);
        qv::DIMVECTOR(y, kFrames);
        for (int32_t i = 1; i <= kFrames; ++i) {
            x[i] = i - 1;
            y[i] = c.y[static_cast<std::size_t>(i - 1)];
        }
    }
};

double SumOfSquares(const Problem& p, const qv::TVector& b) {
    double sum = 0.0;
    for (int32_t k = p.lb; k <= p.ub; ++k) {
        const double r = p.y[k] - qv::GAMMAFIT_FUNC(p.x[k], b);
        sum += r * r;
    }
    return std::isfinite(sum) ? sum : kInfinity;
}

// The program's fit, as the perfusion program runs it.
qv::FitEnd ProgramFitEnd(const Curve& c, qv::TVector& b) {
    const qv::GammaFitResult fit = qv::fitGammaVariate(c.y, c.window);
    for (int32_t i = 1; i <= 4; ++i) b[i] = fit.B[static_cast<std::size_t>(i - 1)];
    return fit.end;
}

bool ProgramFit(const Curve& c, qv::TVector& b) { return ProgramFitEnd(c, b) != qv::FitEnd::Failed; }

// Residuals y - f and their Jacobian for GSL, with the program's model.
int GslResiduals(const gsl_vector* params, void* data, gsl_vector* f) {
    const auto& p = *static_cast<const Problem*>(data);
    qv::TVector b;
    qv::DIMVECTOR(b, 4);
    for (int32_t i = 1; i <= 4; ++i) b[i] = gsl_vector_get(params, static_cast<std::size_t>(i - 1));
    for (int32_t k = p.lb; k <= p.ub; ++k)
        gsl_vector_set(f, static_cast<std::size_t>(k - p.lb), p.y[k] - qv::GAMMAFIT_FUNC(p.x[k], b));
    return GSL_SUCCESS;
}

int GslJacobian(const gsl_vector* params, void* data, gsl_matrix* jac) {
    const auto& p = *static_cast<const Problem*>(data);
    const double b1 = gsl_vector_get(params, 0), b2 = gsl_vector_get(params, 1);
    const double b3 = gsl_vector_get(params, 2), b4 = gsl_vector_get(params, 3);
    for (int32_t k = p.lb; k <= p.ub; ++k) {
        const auto row = static_cast<std::size_t>(k - p.lb);
        double d[4] = {0.0, 0.0, 0.0, 0.0};
        const double z = p.x[k] - b2;
        if (z > 0.0) {
            const double e = std::exp(b3 * std::log(z) - z / b4);
            const double f = b1 * e;
            d[0] = e;
            d[1] = f * (1.0 / b4 - b3 / z);
            d[2] = f * std::log(z);
            d[3] = f * z / (b4 * b4);
        }
        for (std::size_t j = 0; j < 4; ++j) gsl_matrix_set(jac, row, j, -d[j]);
    }
    return GSL_SUCCESS;
}

// GSL's Levenberg-Marquardt from the program's start values (at most 1000 iterations, step and
// gradient tolerances 1e-8); false when it failed.
bool GslFit(const Curve& c, qv::TVector& b) {
    Problem p(c);
    b.Fill(0.0);
    qv::APPROXFIT(qv::OLS, p.x, p.y, qv::TVector(), p.lb, p.ub, b);
    if (qv::MATHERR() != 0) return false;
    const auto n = static_cast<std::size_t>(p.ub - p.lb + 1);
    if (n <= 4) return false;
    gsl_multifit_nlinear_fdf fdf;
    fdf.f = GslResiduals;
    fdf.df = GslJacobian;
    fdf.fvv = nullptr;
    fdf.n = n;
    fdf.p = 4;
    fdf.params = &p;
    gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
    params.trs = gsl_multifit_nlinear_trs_lm;
    gsl_multifit_nlinear_workspace* w = gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, n, 4);
    double start[4] = {b[1], b[2], b[3], b[4]};
    gsl_vector_view x0 = gsl_vector_view_array(start, 4);
    gsl_multifit_nlinear_init(&x0.vector, &fdf, w);
    int info = 0;
    const int status = gsl_multifit_nlinear_driver(1000, 1e-8, 1e-8, 0.0, nullptr, nullptr, &info, w);
    const gsl_vector* result = gsl_multifit_nlinear_position(w);
    for (int32_t i = 1; i <= 4; ++i) b[i] = gsl_vector_get(result, static_cast<std::size_t>(i - 1));
    gsl_multifit_nlinear_free(w);
    return status == GSL_SUCCESS || status == GSL_EMAXITER;
}

void Rate(benchmark::State& state, bool (*fit)(const Curve&, qv::TVector&)) {
    const auto& curves = Curves(static_cast<Set>(state.range(0)));
    qv::TVector b;
    qv::DIMVECTOR(b, 4);
    std::size_t next = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(fit(curves[next], b));
        } catch (const qv::ArithmeticFault&) {
        }
        next = (next + 1) % curves.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ProgramRate(benchmark::State& state) { Rate(state, ProgramFit); }
void BM_GslRate(benchmark::State& state) { Rate(state, GslFit); }

// Once over a set: the share of curves on which each fit is as good as the better of the two,
// and the program's fits reported converged that are not.
void BM_Quality(benchmark::State& state) {
    const auto& curves = Curves(static_cast<Set>(state.range(0)));
    int programGood = 0, gslGood = 0, convergedOff = 0;
    for (auto _ : state) {
        programGood = gslGood = convergedOff = 0;
        qv::TVector bp, bg;
        qv::DIMVECTOR(bp, 4);
        qv::DIMVECTOR(bg, 4);
        for (const Curve& c : curves) {
            const Problem p(c);
            const qv::FitEnd programEnd = ProgramFitEnd(c, bp);
            const bool programFitted = programEnd != qv::FitEnd::Failed;
            bool gslFitted = false;
            try {
                gslFitted = GslFit(c, bg);
            } catch (const qv::ArithmeticFault&) {
            }
            const double ssProgram = programFitted ? SumOfSquares(p, bp) : kInfinity;
            const double ssGsl = gslFitted ? SumOfSquares(p, bg) : kInfinity;
            const double best = std::min(ssProgram, ssGsl);
            bool close = false;
            if (programFitted && gslFitted) {
                double squares = 0.0;
                for (int32_t k = p.lb; k <= p.ub; ++k) {
                    const double d = qv::GAMMAFIT_FUNC(p.x[k], bp) - qv::GAMMAFIT_FUNC(p.x[k], bg);
                    squares += d * d;
                }
                close = std::sqrt(squares / (p.ub - p.lb + 1)) < 1e-3 * c.peak;
            }
            const bool programAsGood = ssProgram <= 1.01 * best || close;
            programGood += programAsGood ? 1 : 0;
            gslGood += ssGsl <= 1.01 * best || close ? 1 : 0;
            convergedOff += programEnd == qv::FitEnd::Converged && !programAsGood ? 1 : 0;
        }
    }
    const double n = static_cast<double>(curves.size());
    state.counters["program_as_good_%"] = 100.0 * programGood / n;
    state.counters["gsl_as_good_%"] = 100.0 * gslGood / n;
    state.counters["converged_off"] = convergedOff;

}

}  // namespace

BENCHMARK(BM_Quality)->Arg(kClean)->Arg(kNoisy)->Arg(kMixed)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgramRate)->Arg(kClean)->Arg(kNoisy)->Arg(kMixed);
BENCHMARK(BM_GslRate)->Arg(kClean)->Arg(kNoisy)->Arg(kMixed);

int main(int argc, char** argv) {
    gsl_set_error_handler_off();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
