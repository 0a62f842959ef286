#pragma once
// A synthetic CT-perfusion series with known truth, written at test time as one DICOM file per
// slice and frame, with the application folder and the staging folder the program expects.
//
// Enhancement curves, in HU over frames (1 s each):
//   artery  Ea(t) = P·(u/(αβ))^α·e^(α − u/β), u = t − t0 > 0: a gamma variate peaking at P;
//   tissue  E(t)  = k·(Ea ⊗ g)(t − d), g(s) = s^a·e^(−s/β) / (Γ(a+1)·β^(a+1)): the arterial curve
//           convolved with a transit-time density of shape a, scaled by k and delayed by d. The
//           result is again a gamma variate: k·A·B(α+1, a+1)/(Γ(a+1)·β^(a+1))·u^(α+a+1)·e^(−u/β).
//   Blood volume ratio k; area over peak of the density (what the maps call MTT) Γ(a+1)·β·e^a/a^a.
//   tissue with a residue function (residueMtt m > 0), as indicator dilution models it:
//           E(t) = (k/m)·(Ea ⊗ R)(t − d), R(s) = e^(−s/m): blood flow k/m per second, mean transit
//           time m, blood volume ratio k; integrated numerically.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace qv {
struct HemoraState;
}

namespace qv::test {

struct PhantomBlock {
    int32_t x0 = 0, y0 = 0, width = 64, height = 64;  // full-grid pixels
    bool artery = false;
    double k = 0.1;      // blood volume ratio to the artery
    double shape = 1.0;  // a of the transit-time density
    double delay = 0.0;  // frames
    // Uniform noise of this amplitude (HU) on every voxel and frame, without enhancement: tissue
    // whose times to peak spread over the whole series, as noisy brain tissue does.
    double noiseHu = 0.0;
    // Seconds: when above 0, the tissue is modelled with an exponential residue function of this
    // mean transit time in place of the transit-time density.
    double residueMtt = 0.0;
};

struct PhantomConfig {
    int32_t X = 240, Y = 112, Z = 2, T = 40;
    double pixelMm = 0.5, sliceMm = 5.0;
    double firstPosition = -20.0;  // patient z of slice 0
    double baselineHu = 40.0;
    double airHu = -1000.0;
    int32_t sliceMarkHu = 0;  // added to every voxel of slice z, z times: tells the slices apart
    double gaussianNoiseHu = 0.0;  // standard deviation of noise on every voxel of every frame
    // Arterial gamma variate.
    double arrival = 6.0, alpha = 3.0, beta = 1.5, peakHu = 1200.0;
    std::vector<PhantomBlock> blocks;
    // File layout.
    bool shuffle = true;
    bool fallingPositions = false;  // instance numbers run from the top slice down
    bool sliceMajor = false;        // instance numbers run slice by slice (all frames of a slice first)
    bool coronal = false;           // slices are coronal planes stacked along patient y
    std::string patientName = "PHANTOM^PERFUSION";
    std::string studyDate = "20240102";
    uint32_t seed = 7;

    // Three tissue blocks of different volume, density shape and delay, a noisy block without
    // enhancement, and two arteries.
    static PhantomConfig standard();
    // A brain-like scan: block 0 is tissue filling the whole image; on it lie tiles of other
    // blood volumes, transit times and delays, the highest blood volume peaking two frames after
    // the artery, and between the tiles an artery of 6 x 6 voxels after halving (under 0.5 %
    // of the voxels); Gaussian noise of 7 HU on every voxel and frame.
    static PhantomConfig realistic();
    // The same scan with tissue as indicator dilution models it: tiles of known blood flow and
    // mean transit time (exponential residue functions), the surrounding tissue like white
    // matter, every tissue lagging the artery by 1 s, and Gaussian noise of 10 HU.
    static PhantomConfig residueTissue();
};

struct Phantom {
    PhantomConfig config;
    std::filesystem::path root;       // everything below lies here
    std::filesystem::path appFolder;  // dbdefaults.ini, bin/
    std::filesystem::path storeFolder;
    std::filesystem::path seriesFolder;
    std::filesystem::path indexFile;
    std::vector<std::string> files;   // in index.ind order
    // The series in HU, [t][z][y][x] of the full grid, as the files hold it.
    std::vector<int16_t> hu;

    int16_t at(int32_t t, int32_t z, int32_t y, int32_t x) const {
        const PhantomConfig& c = config;
        return hu[((static_cast<std::size_t>(t) * c.Z + z) * c.Y + y) * c.X + x];
    }
    // The block's enhancement curve in HU before rounding.
    std::vector<double> enhancement(const PhantomBlock& b) const;
    // Area over peak of the block's transit-time density, in frames.
    static double densityAreaOverPeak(double shape, double beta);
    // What the maps measure as the block's mean transit time, in frames: the residue function's
    // mean transit time, or the transit-time density's area over peak.
    double transitTime(const PhantomBlock& b) const;
};

// Writes the series and the folders under root (created when missing).
Phantom writePhantom(const PhantomConfig& config, const std::filesystem::path& root);
// The same for voxels made elsewhere: hu holds the series in HU, [t][z][y][x] of the
// configuration's grid; the configuration's blocks and noise are not applied.
Phantom writePhantomSeries(const PhantomConfig& config, std::vector<int16_t> hu, const std::filesystem::path& root);

// The phantom's series ordered, loaded and preprocessed as the program does, in a state that
// writes its progress to `progress`; ready for the perfusion steps.
HemoraState preparedPhantom(const Phantom& phantom, std::ostream& progress);

// The curve value that three passes of the program's smoothing leave in the interior of a
// uniform region of value v, after halving.
int16_t smoothedUniform(int16_t v);

// Runs the program in the application folder; returns its exit status and standard output.
struct ProgramRun {
    int status = -1;
    std::string output;
};
ProgramRun runHemoraProgram(const std::filesystem::path& workingFolder, const std::vector<std::string>& args,
                            const std::vector<std::string>& extraEnvironment = {});

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A gamma-variate curve of T frames: amplitude·u^α·e^(−u/β), u = t − t0 > 0, and 0 from frame
// zeroFrom on.
std::vector<float> gammaCurve(int32_t T, double t0, double amplitude, double alpha, double beta, int32_t zeroFrom);

}  // namespace qv::test
