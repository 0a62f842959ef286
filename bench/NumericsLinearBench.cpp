// SV_DECOMP against LAPACK's dgesvd (reference LAPACK, one thread) and FFT against FFTW.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>
#include <vector>

#include "numerics/Fft.h"
#include "numerics/Svd.h"

// Times the library's singular value decomposition and Fourier transform beside LAPACK and FFTW
// doing the same job. Both decompositions start from one random square matrix seeded by its size,
// and both transforms from the same complex samples seeded with 1, so rows of equal size compare
// equal work. Matrices are refilled before each decomposition with the timer paused, while a
// transform runs repeatedly on the samples set up before its loop.
extern "C" void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
                        double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
                        const int* lwork, int* info, std::size_t, std::size_t);

namespace {

std::vector<double> RandomMatrix(int n) {
    std::mt19937_64 gen(static_cast<uint64_t>(n));
    std::normal_distribution<double> d;
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (double& x : a) x = d(gen);
    return a;
}

void BM_SvDecomp(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto flat = RandomMatrix(n);
    qv::TMatrix a, v;
    qv::TVector s;
    qv::DIMMATRIX(a, n, n);
    qv::DIMMATRIX(v, n, n);
    qv::DIMVECTOR(s, n);
    for (auto _ : state) {
        state.PauseTiming();
        // The library's matrix is indexed from 1, so flat[0] lands in a[1][1]; with n = 40,
        // flat[41] is i = 1, j = 1 and lands in a[2][2].
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) a[i + 1][j + 1] = flat[static_cast<std::size_t>(i) * n + j];
        state.ResumeTiming();
        qv::SV_DECOMP(a, 1, n, n, s, v);
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_Dgesvd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto flat = RandomMatrix(n);
    std::vector<double> a(flat.size()), u(flat.size()), vt(flat.size()), s(static_cast<std::size_t>(n));
    int lwork = -1, info = 0;
    double query = 0;
    // With lwork at -1 dgesvd computes nothing but the workspace size it wants, returned in query.
    // The two trailing ones are the lengths of the job strings, which Fortran expects after the
    // ordinary arguments.
    dgesvd_("A", "A", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, &query, &lwork, &info, 1, 1);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    for (auto _ : state) {
        state.PauseTiming();
        // dgesvd destroys its input, so each run needs a fresh copy. LAPACK reads the array by
        // columns and so sees the transpose, which has the same singular values.
        a = flat;
        state.ResumeTiming();
        dgesvd_("A", "A", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, work.data(), &lwork, &info,
                1, 1);
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_Fft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    qv::TCompVector in, out;
    // The size given is the last index, not the count: 32 points use indices 0 to 31.
    qv::DIMCOMPVECTOR(in, n - 1);
    qv::DIMCOMPVECTOR(out, n - 1);
    std::mt19937_64 gen(1);
    std::normal_distribution<double> d;
    // Braces evaluate from left to right, so the real part is drawn first, in the same order as in
    // BM_Fftw.
    for (int i = 0; i < n; ++i) in[i] = qv::Complex{d(gen), d(gen)};
    for (auto _ : state) {
        qv::FFT(n, in, out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Fftw(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    fftw_complex* in = fftw_alloc_complex(static_cast<std::size_t>(n));
    fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n));
    // The library's FFT has the positive exponent, FFTW's backward transform.
    fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_BACKWARD, FFTW_MEASURE);
    // Planning with FFTW_MEASURE overwrites both arrays, so the samples may be written only once
    // the plan exists.
    std::mt19937_64 gen(1);
    std::normal_distribution<double> d;
    for (int i = 0; i < n; ++i) {
        in[i][0] = d(gen);
        in[i][1] = d(gen);
    }
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

}  // namespace

BENCHMARK(BM_SvDecomp)->DenseRange(40, 200, 40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dgesvd)->DenseRange(40, 200, 40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fft)->RangeMultiplier(2)->Range(32, 8192);
BENCHMARK(BM_Fftw)->RangeMultiplier(2)->Range(32, 8192);
BENCHMARK_MAIN();
