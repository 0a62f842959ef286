// How closely the maps follow the truth on the brain-like phantom of the tests (argument 0) and
// on the same made harder (argument 1): 10 HU of noise on every voxel and frame, and every
// tissue tile lagging the artery by one frame (1 s) more than its design. Pearson r against the
// truth of CBV, CBF and MTT over the nine tiles, of the tile medians and of the single voxels of
// the tile interiors (goal on the harder one: at least 0.95 each), the maps computed in this
// process on one processor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "numerics/Correlation.h"
#include "perfusion/PipelineDriver.h"
#include "support/PerfusionPhantom.h"

namespace {

double Pearson(const std::vector<double>& a, const std::vector<double>& b) {
    qv::TVector x, y;
    const auto n = static_cast<int32_t>(a.size());
    qv::DIMVECTOR(x, n);
    qv::DIMVECTOR(y, n);
    for (int32_t k = 1; k <= n; ++k) {
        x[k] = a[static_cast<std::size_t>(k - 1)];
        y[k] = b[static_cast<std::size_t>(k - 1)];
    }
    return qv::CORREL(x, y, 1, n);
}

void BM_BrainLikePhantom(benchmark::State& state) {
    qv::test::PhantomConfig c = qv::test::PhantomConfig::realistic();
    if (state.range(0) == 1) {
        c.gaussianNoiseHu = 10.0;
        for (std::size_t i = 1; i < c.blocks.size(); ++i)
            if (!c.blocks[i].artery) c.blocks[i].delay += 1.0;
    }
    qv::test::TempFolder dir;
    const qv::test::Phantom phantom = qv::test::writePhantom(c, dir.path());
    std::ostringstream out;
    const qv::HemoraState prepared = qv::test::preparedPhantom(phantom, out);
    qv::HemoraState s;
    for (auto _ : state) {
        s = prepared;
        s.NBCPU = 1;
        qv::computePerfusionMaps(s);
    }
    const std::vector<float>* maps[3] = {&s.CBVBUFF, &s.CBFBUFF, &s.MTTBUFF};
    const char* names[3] = {"CBV", "CBF", "MTT"};
    std::vector<double> medians[3], medianTruth[3], voxels[3], voxelTruth[3];
    const qv::VolumeSlot& slot = s.VISUALVOL[4];
    for (std::size_t i = 1; i < c.blocks.size(); ++i) {
        const qv::test::PhantomBlock& b = c.blocks[i];
        if (b.artery) continue;
        const double volume = 70.51282 * b.k;
        const double transit = qv::test::Phantom::densityAreaOverPeak(b.shape, c.beta);
        const double truth[3] = {volume, 60.0 * volume / transit, transit};
        // Half-size voxels whose smoothing neighbourhood lies inside the tile.
        for (std::size_t m = 0; m < 3; ++m) {
            std::vector<float> inside;
            for (int32_t z = 0; z < slot.ZDIM; ++z)
                for (int32_t y = b.y0 / 2 + 3; y < (b.y0 + b.height) / 2 - 3; ++y)
                    for (int32_t x = b.x0 / 2 + 3; x < (b.x0 + b.width) / 2 - 3; ++x)
                        inside.push_back((*maps[m])[(static_cast<std::size_t>(z) * slot.YDIM + y) * slot.XDIM + x]);
            for (float v : inside) {
                voxels[m].push_back(v);
                voxelTruth[m].push_back(truth[m]);
            }
            std::nth_element(inside.begin(), inside.begin() + inside.size() / 2, inside.end());
            medians[m].push_back(inside[inside.size() / 2]);
            medianTruth[m].push_back(truth[m]);
        }
    }
    for (std::size_t m = 0; m < 3; ++m) {
        state.counters[std::string(names[m]) + "_r_medians"] = Pearson(medians[m], medianTruth[m]);
        state.counters[std::string(names[m]) + "_r_voxels"] = Pearson(voxels[m], voxelTruth[m]);
    }
}

}  // namespace

BENCHMARK(BM_BrainLikePhantom)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
