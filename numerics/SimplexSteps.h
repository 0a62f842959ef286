#pragma once
// The steps of SIMPLEX, written once over the space that holds its vertices: the general one
// (Simplex.cpp) and one for four parameters, whose vertices are single vectors (the per-voxel
// gamma-variate fits). Both do the same operations on each parameter in the same order, so
// they give the same results bit for bit.
//
// A space has Count() = n + 1 vertices of n parameters and gives the points the objective is
// evaluated at, as vectors indexed like X:
//   Start(X)          vertex i is X with parameter i times STEP, the last vertex X itself;
//   Restart(l)        the same about vertex l;
//   Vertex(i)         vertex i;
//   Reflect(h)        the centroid of the vertices other than h, summed in vertex order, and the
//                     reflected point 2·centroid − vertex h;
//   Expand()          3·reflected − 2·centroid;
//   Contract(h)       (vertex h + centroid)/2;
//   TakeReflected(h), TakeOther(h)   vertex h becomes the reflected point, or the last
//                     expanded or contracted one;
//   Shrink(l)         every vertex in order becomes (vertex + vertex l)/2;
//   Distance(h, l)    the largest |vertex h − vertex l| over the parameters;
//   Result(l, X)      vertex l into X.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <type_traits>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/MathTypes.h"
#include "numerics/Simplex.h"

// The vectors never cross a real call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {
namespace simplexlog {

// The log SAVESIMPLEX opened, with its heading written, or nullptr when the run is not logged.
std::ostream* Start();
void Iteration(std::ostream& log, int32_t iter, double f0);
// Closes the log: only the next run after SAVESIMPLEX is logged.
void Finish();

}  // namespace simplexlog

// A caller without a search of its own: every stop is checked by a restart.
struct NoMinimumSearch {};

// The steps stop when the replaced vertex comes within Tol of the best one, which a simplex
// stretched along a valley or collapsed onto a line also passes far from the minimum. So a
// stopped run restarts from its best vertex with a fresh simplex, until a restart lowers the
// best value by no more than Tol. The steps also crawl: along the gamma variate's curved valley,
// where the amplitude falls by orders of magnitude as the power grows, each step moves the
// simplex by no more than its own size, and noisy curves spend the whole budget on the way. So
// where the objective has a search of its own (`search`: least squares' Gauss-Newton steps), it
// looks from the best vertex every SEARCHITER iterations and at every stop: a point it vouches
// for ends the run, and a point it moved lower starts a fresh simplex there. The restarts share
// the run's iteration budget, and a run that spends it before a minimum is confirmed has not
// converged.
template <class Space, class Objective, class MinimumSearch = NoMinimumSearch>
void SimplexRun(Space& space, Objective&& Func, const TVector& X, int32_t MaxIter, double Tol, double& F_min,
                MinimumSearch&& search = MinimumSearch()) {
    constexpr bool searches = !std::is_same_v<std::remove_cvref_t<MinimumSearch>, NoMinimumSearch>;
    FaultCheck check("SIMPLEX");
    if (MaxIter < 1) {
        F_min = Func(X);
        SETERRCODE(OPTOK);
        check.Finish();
        return;
    }
    std::ostream* log = simplexlog::Start();
    const int32_t count = space.Count();
    space.Start(X);
    std::vector<double> f(static_cast<std::size_t>(count));
    double* fv = f.data();
    for (int32_t i = 0; i < count; ++i) fv[i] = Func(space.Vertex(i));
    TVector point;  // where the search looks from and moves to
    if constexpr (searches) DIMVECTOR(point, X.High());
    int32_t iter = 1;
    double f0 = MAXNUM;
    int32_t l, h;
    bool converged;
    bool restarted = false;
    double fRestart = 0.0;  // the best value the last restart started from
    // A fresh simplex's vertices are evaluated but its last, the best point, of value fBest.
    const auto evaluateFresh = [&](double fBest) {
        fRestart = fBest;
        restarted = true;
        for (int32_t i = 0; i + 1 < count; ++i) fv[i] = Func(space.Vertex(i));
        fv[count - 1] = fBest;
    };
    int32_t sinceLook = 0;
    for (;;) {
        bool look = false;
        do {
            l = 0;
            h = 0;
            for (int32_t i = 1; i < count; ++i) {
                if (fv[i] < fv[l])
                    l = i;
                else if (fv[i] > fv[h])
                    h = i;
            }
            if (fv[l] < f0) f0 = fv[l];
            if (log != nullptr) simplexlog::Iteration(*log, iter, f0);

            const double ystar = Func(space.Reflect(h));
            if (ystar < fv[l]) {
                const double y2star = Func(space.Expand());
                if (y2star < fv[l]) {
                    space.TakeOther(h);
                    fv[h] = y2star;
                } else {
                    space.TakeReflected(h);
                    fv[h] = ystar;
                }
            } else {
                bool better = false;
                for (int32_t i = 0; i < count && !better; ++i)
                    if (i != h && ystar < fv[i]) better = true;
                if (better) {
                    space.TakeReflected(h);
                    fv[h] = ystar;
                } else {
                    if (ystar <= fv[h]) {
                        space.TakeReflected(h);
                        fv[h] = ystar;
                    }
                    const double y2star = Func(space.Contract(h));
                    if (y2star > fv[h]) {
                        space.Shrink(l);
                        for (int32_t i = 0; i < count; ++i)
                            if (i != l) fv[i] = Func(space.Vertex(i));
                    } else {
                        space.TakeOther(h);
                        fv[h] = y2star;
                    }
                }
            }
            const double maxCorr = space.Distance(h, l);
            // A fault (a model dividing by a zero parameter) ends the run now rather than after
            // the remaining iterations on not-a-numbers.
            check.Poll();
            ++iter;
            converged = maxCorr < Tol;
            if constexpr (searches) {
                ++sinceLook;
                look = !converged && sinceLook >= SEARCHITER && iter <= MaxIter;
            }
        } while (!converged && !look && iter <= MaxIter);
        if (converged && restarted && fRestart - fv[l] <= Tol) break;
        if constexpr (searches) {
            sinceLook = 0;
            // A stop keeps the lowest vertex of its last iteration's start as the result; a
            // look goes from the lowest vertex there is.
            int32_t best = l;
            if (look)
                for (int32_t i = 0; i < count; ++i)
                    if (fv[i] < fv[best]) best = i;
            const TVector& vertex = space.Vertex(best);
            std::copy(vertex.data(), vertex.data() + vertex.Length(), point.data());
            double fPoint = fv[best];
            const bool atMinimum = search(point, fPoint, Tol);
            if (fPoint < fv[best]) {
                // The fresh simplex's last vertex is the point itself.
                space.Start(point);
                l = count - 1;
                fv[l] = fPoint;
                converged = atMinimum;
                if (atMinimum || iter > MaxIter) break;
                evaluateFresh(fPoint);
                continue;
            }
            if (atMinimum) {
                l = best;
                converged = true;
                break;
            }
            if (look) continue;
        }
        if (!converged) break;
        if (iter > MaxIter) {
            converged = false;
            break;
        }
        // The fresh simplex's last vertex is the best one, whose value is known.
        space.Restart(l);
        evaluateFresh(fv[l]);
    }

    space.Result(l, X);
    F_min = fv[l];
    if (log != nullptr) simplexlog::Finish();
    // Meeting the tolerance in the last permitted iteration is success, not non-convergence.
    SETERRCODE(converged ? OPTOK : OPTNONCONV);
    check.Finish();
}

// Four parameters at Lb..Lb + 3, each vertex one vector of four lanes. The points handed to the
// objective are as the general space hands them: a vertex with X's elements below Lb, the
// reflected, expanded and contracted points with zeros there.
class FourParameterSpace {
public:
    explicit FourParameterSpace(int32_t Lb) : lb_(Lb) {
        DIMVECTOR(vertexPoint_, Lb + 3);
        DIMVECTOR(stepPoint_, Lb + 3);
    }
    int32_t Count() const { return 5; }
    void Start(const TVector& X) {
        vertexPoint_.Fill(0.0);
        for (int32_t j = 0; j < lb_; ++j) vertexPoint_[j] = X[j];
        Vector4 x;
        __builtin_memcpy(&x, X.data() + lb_, sizeof x);
        Spread(x);
    }
    void Restart(int32_t l) { Spread(vertices_[l]); }
    const TVector& Vertex(int32_t i) { return Point(vertexPoint_, vertices_[i]); }
    const TVector& Reflect(int32_t h) {
        Vector4 sum = {0.0, 0.0, 0.0, 0.0};
        for (int32_t i = 0; i < 5; ++i)
            if (i != h) sum = sum + vertices_[i];
        centroid_ = sum * 0.25;  // sum/4 exactly, as the general space forms it
        reflected_ = 2.0 * centroid_ - vertices_[h];
        return Point(stepPoint_, reflected_);
    }
    const TVector& Expand() {
        other_ = 3.0 * reflected_ - 2.0 * centroid_;
        return Point(stepPoint_, other_);
    }
    const TVector& Contract(int32_t h) {
        other_ = 0.5 * (vertices_[h] + centroid_);
        return Point(stepPoint_, other_);
    }
    void TakeReflected(int32_t h) { vertices_[h] = reflected_; }
    void TakeOther(int32_t h) { vertices_[h] = other_; }
    void Shrink(int32_t l) {
        for (Vector4& v : vertices_) v = 0.5 * (v + vertices_[l]);
    }
    double Distance(int32_t h, int32_t l) const {
        const Vector4 d = vertices_[h] - vertices_[l];
        double largest = 0.0;
        for (int32_t j = 0; j < 4; ++j) {
            const double a = std::fabs(d[j]);
            if (a > largest) largest = a;
        }
        return largest;
    }
    void Result(int32_t l, const TVector& X) const {
        __builtin_memcpy(X.data() + lb_, &vertices_[l], sizeof(Vector4));
    }

private:
    typedef double Vector4 __attribute__((vector_size(32)));
    void Spread(Vector4 x) {
        for (Vector4& v : vertices_) v = x;
        for (int32_t i = 0; i < 4; ++i) vertices_[i][i] = STEP * vertices_[i][i];
    }
    const TVector& Point(const TVector& point, const Vector4& v) const {
        __builtin_memcpy(point.data() + lb_, &v, sizeof v);
        return point;
    }
    int32_t lb_;
    Vector4 vertices_[5];
    Vector4 centroid_, reflected_, other_;
    TVector vertexPoint_, stepPoint_;
};

}  // namespace qv

#pragma GCC diagnostic pop
