/*
 * Turns a description of tissue and artery blocks into a synthetic CT series, and supplies the
 * helpers that tests use to run the pipeline on it. A configuration goes to writePhantom, which
 * samples one enhancement curve per block, paints it into a [t][z][y][x] array and adds noise;
 * writePhantomSeries then writes that array as DICOM files with an index. preparedPhantom and the
 * program itself start from those files, so the series has to be written first. The expected
 * values come from the same configuration, through enhancement and transitTime.
 */
#include "PerfusionPhantom.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "common/DicomUids.h"
#include "common/DicomWriter.h"
#include "perfusion/PipelineDriver.h"
#include "perfusion/SeriesOrdering.h"
#include "tools/ProcessLauncher.h"
#include "tools/SmoothingFilter.h"

namespace qv::test {

PhantomConfig PhantomConfig::standard() {
    PhantomConfig c;
    c.X = 240;
    c.Y = 160;
    // A gamma variate peaks alpha · beta after its arrival, so with the default shape the peak is
    // at 5.5 + 3 · 1.5 = 10, a whole frame that sampling hits exactly.
    c.arrival = 5.5;  // the arterial peak falls on frame 10
    c.blocks = {
        {16, 16, 64, 64, false, 0.10, 2.0, 0.0},
        {88, 16, 64, 64, false, 0.20, 8.0 / 3.0, 0.0},
        {160, 16, 64, 64, false, 0.10, 2.0, 2.0},
        {16, 96, 64, 48, false, 0.0, 1.0, 0.0, 60.0},
        {96, 96, 48, 48, true},
        {168, 96, 48, 48, true},
    };
    return c;
}

PhantomConfig PhantomConfig::realistic() {
    PhantomConfig c;
    c.Z = 2;
    c.T = 40;
    c.arrival = 5.5;  // the arterial peak falls on frame 10
    c.peakHu = 500.0;
    c.gaussianNoiseHu = 7.0;
    // Tiles of 32 x 32 pixels with 20-pixel gaps of the surrounding tissue, three by three.
    const int32_t tile = 32, gap = 20;
    // Three tiles and four gaps: 20 + 3 · 52 = 176 pixels a side, with tiles starting at 20, 72
    // and 124.
    c.X = gap + 3 * (tile + gap);
    c.Y = c.X;
    // The background has to be the first block: writePhantom paints in list order, so the tiles
    // and the artery replace it where they overlap.
    c.blocks = {{0, 0, c.X, c.Y, false, 0.025, 3.0, 0.0}};
    struct Tissue {
        double k, shape, delay;
    };
    const Tissue tiles[9] = {
        {0.070, 0.3, 0.0}, {0.060, 1.0, 0.0}, {0.045, 2.0, 0.0},  //
        {0.030, 3.0, 0.0}, {0.020, 4.0, 0.0}, {0.015, 6.0, 0.0},  //
        {0.050, 1.0, 2.0}, {0.040, 3.0, 3.0}, {0.018, 8.0, 0.0},
    };
    for (int32_t i = 0; i < 9; ++i) {
        const Tissue& t = tiles[i];
        c.blocks.push_back({gap + (i % 3) * (tile + gap), gap + (i / 3) * (tile + gap), tile, tile, false, t.k, t.shape, t.delay});
    }
    // The artery runs through every slice in the middle of a gap, on even pixels so that halving
    // keeps it whole.
    c.blocks.push_back({gap + tile + 4, gap + tile + gap + 10, 12, 12, true});
    return c;
}

// Relies on the block order that realistic() builds: 0 is the background, 1 to 9 are the tiles row
// by row, and 10 is the artery, which the loop leaves alone.
PhantomConfig PhantomConfig::residueTissue() {
    PhantomConfig c = realistic();
    c.gaussianNoiseHu = 10.0;
    // Blood flow (ml/100 g/min) and mean transit time (s) per tile, from fast grey matter to an
    // infarct core; the blood volume (ml/100 g) is their product over 60, and its ratio to the
    // artery that volume over the maps' factor 70.51282.
    struct Tissue {
        double flow, transit;
    };
    const Tissue tissue[10] = {
        {25.0, 4.8},                              // white matter around the tiles
        {80.0, 3.0}, {60.0, 4.0}, {50.0, 6.0},   //
        {40.0, 3.0}, {30.0, 5.0}, {25.0, 8.0},   //
        {20.0, 12.0}, {12.0, 10.0}, {8.0, 8.0},  //
    };
    for (std::size_t i = 0; i < 10; ++i) {
        PhantomBlock& b = c.blocks[i];
        // White matter, for example: 25 · 4.8 / 60 = 2.0 ml/100 g, and 2.0 / 70.51282 gives a
        // ratio of about 0.0284.
        b.k = tissue[i].flow * tissue[i].transit / 60.0 / 70.51282;
        // A value above 0 makes enhancement() and transitTime() ignore the shape inherited from
        // realistic().
        b.residueMtt = tissue[i].transit;
        b.delay = 1.0;
    }
    return c;
}

double Phantom::transitTime(const PhantomBlock& b) const {
    return b.residueMtt > 0.0 ? b.residueMtt : densityAreaOverPeak(b.shape, config.beta);
}

// The density has area 1 and peaks at s = a·β, so the result is the reciprocal of its height
// there. With a = 1 and β = 1.5 that is 1.5 · e, about 4.08 frames. At a = 0 the density is a
// plain exponential, highest at s = 0, and the ratio is β itself.
double Phantom::densityAreaOverPeak(double a, double beta) {
    if (a == 0.0) return beta;
    return std::tgamma(a + 1.0) * beta * std::exp(a) / std::pow(a, a);
}

std::vector<double> Phantom::enhancement(const PhantomBlock& b) const {
    const PhantomConfig& c = config;
    // Scales the curve so that its maximum, at u = α·β, equals peakHu. For α = 3, β = 1.5 and 1200
    // HU the divisor is 4.5³ · e⁻³, about 4.54, and A is about 264.5.
    const double A = c.peakHu / (std::pow(c.alpha * c.beta, c.alpha) * std::exp(-c.alpha));
    // The artery's enhancement u frames after its arrival.
    const auto arterial = [&](double u) { return A * std::pow(u, c.alpha) * std::exp(-u / c.beta); };
    std::vector<double> e(static_cast<std::size_t>(c.T), 0.0);
    // Noise takes precedence over the other fields: such a block stays flat even if it is marked
    // as an artery or has a k above 0.
    if (b.noiseHu != 0.0) return e;
    for (int32_t t = 0; t < c.T; ++t) {
        if (b.artery) {
            const double u = t - c.arrival;
            if (u > 0) e[static_cast<std::size_t>(t)] = arterial(u);
        } else if (b.residueMtt > 0.0) {
            // Simpson's rule over the arterial curve up to u, 100 steps per frame.
            const double u = t - c.arrival - b.delay;
            if (u <= 0) continue;
            // Simpson's rule needs an even number of intervals, hence the doubling after rounding
            // up: u = 2.5 gives n = 250 and h = 0.01.
            const int n = 2 * static_cast<int>(std::ceil(50.0 * u));
            const double h = u / n;
            double sum = 0.0;
            for (int j = 0; j <= n; ++j) {
                const double s = j * h;
                // Blood that entered at s has had u − s to wash out. Transit times in seconds can
                // be used directly because a frame lasts one second.
                const double f = arterial(s) * std::exp(-(u - s) / b.residueMtt);
                sum += (j == 0 || j == n ? 1.0 : (j % 2 == 1 ? 4.0 : 2.0)) * f;
            }
            // R integrates to the mean transit time m, so dividing by m leaves a curve whose whole
            // area is k times the artery's.
            e[static_cast<std::size_t>(t)] = b.k / b.residueMtt * sum * h / 3.0;
        } else {
            const double u = t - c.arrival - b.delay;
            if (u <= 0) continue;
            const double a = b.shape;
            // The closed form exists because artery and density share the same β: their
            // exponentials multiply to e^(−u/β), which leaves the integral of s^α · (u − s)^a,
            // equal to B(α+1, a+1) · u^(α+a+1). Giving the two different β values would invalidate
            // this branch.
            const double betaFn = std::tgamma(c.alpha + 1) * std::tgamma(a + 1) / std::tgamma(c.alpha + a + 2);
            const double scale = b.k * A * betaFn / (std::tgamma(a + 1) * std::pow(c.beta, a + 1));
            e[static_cast<std::size_t>(t)] = scale * std::pow(u, c.alpha + a + 1) * std::exp(-u / c.beta);
        }
    }
    return e;
}

Phantom writePhantom(const PhantomConfig& config, const std::filesystem::path& root) {
    Phantom p;
    p.config = config;
    const PhantomConfig& c = config;
    const std::size_t slice = static_cast<std::size_t>(c.X) * c.Y;
    p.hu.assign(slice * c.Z * c.T, static_cast<int16_t>(c.airHu));
    // One seeded generator serves the block noise and then the Gaussian noise, so reordering
    // blocks or adding a noisy one changes all the noise drawn afterwards.
    std::mt19937 noise(c.seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const PhantomBlock& b : c.blocks) {
        const std::vector<double> e = p.enhancement(b);
        for (int32_t t = 0; t < c.T; ++t) {
            const double v = c.baselineHu + e[static_cast<std::size_t>(t)];
            for (int32_t z = 0; z < c.Z; ++z) {
                for (int32_t y = b.y0; y < b.y0 + b.height; ++y) {
                    for (int32_t x = b.x0; x < b.x0 + b.width; ++x) {
                        const double n = b.noiseHu != 0.0 ? b.noiseHu * unit(noise) : 0.0;
                        // Voxels are whole HU, so a test comparing with enhancement() must allow
                        // for rounding. A block reaching outside the grid would write into other
                        // rows or past the array; nothing checks its bounds.
                        p.hu[((static_cast<std::size_t>(t) * c.Z + z) * c.Y + y) * c.X + x] =
                            static_cast<int16_t>(std::nearbyint(v + n));
                    }
                }
            }
        }
    }

    if (c.gaussianNoiseHu != 0.0) {
        std::normal_distribution<double> gauss(0.0, c.gaussianNoiseHu);
        // This noise is added to values already rounded and also covers the air around the blocks.
        for (int16_t& v : p.hu) v = static_cast<int16_t>(std::nearbyint(v + gauss(noise)));
    }
    if (c.sliceMarkHu != 0) {
        for (std::size_t k = 0; k < p.hu.size(); ++k) {
            // k / slice counts images across all frames, and the remainder by Z is the slice: with
            // Z = 2, image 5 is slice 1 of frame 2.
            const auto z = static_cast<int32_t>((k / slice) % static_cast<std::size_t>(c.Z));
            p.hu[k] = static_cast<int16_t>(p.hu[k] + z * c.sliceMarkHu);
        }
    }
    return writePhantomSeries(config, std::move(p.hu), root);
}

// hu must hold X · Y · Z · T values, since the writing loop reads that many without checking the
// size.
Phantom writePhantomSeries(const PhantomConfig& config, std::vector<int16_t> hu, const std::filesystem::path& root) {
    Phantom p;
    p.config = config;
    p.hu = std::move(hu);
    p.root = root;
    p.appFolder = root / "app";
    p.storeFolder = root / "dcmshare" / "dcmdata";
    p.seriesFolder = root / "series";
    std::filesystem::create_directories(p.appFolder / "bin");
    std::filesystem::create_directories(p.storeFolder);
    std::filesystem::create_directories(p.seriesFolder);
    std::filesystem::create_directories(root / "Incoming");
    {
        std::ofstream ini(p.appFolder / "dbdefaults.ini");
        ini << "@" << (root / "Incoming").string() << "/\n0\n127.0.0.1\nQVM\n104\n";
    }
    const PhantomConfig& c = config;
    const std::size_t slice = static_cast<std::size_t>(c.X) * c.Y;
    DICOMdata d;
    d.MODALITY = "CT";
    d.PATIENTNAME = c.patientName;
    d.PATIENTID = "PH0001";
    d.STUDYDATE = c.studyDate;
    d.STUDYTAG = std::string(GENERATEDUIDROOT) + ".77.1";
    d.SERIETAG = std::string(GENERATEDUIDROOT) + ".77.2";
    d.FRAMEOFREF = std::string(GENERATEDUIDROOT) + ".77.3";
    d.SOPUID = std::string(GENERATEDUIDROOT) + ".77.4.";
    d.SERIESNUM = 5;
    d.SERIENAME = "Perfusion 5mm";
    // These arrays are filled from index 1, so the direction cosines below are shifted by one as
    // well.
    d.XYZDIM[1] = c.X;
    d.XYZDIM[2] = c.Y;
    d.XYZDIM[3] = 1;
    d.XYZDIM[4] = 1;
    d.XYZMM[1] = c.pixelMm;
    d.XYZMM[2] = c.pixelMm;
    d.XYZMM[3] = c.sliceMm;
    if (c.coronal) {
        // Rows run along patient x and columns down patient z, which leaves y as the stacking
        // direction used for XYZLOC below.
        const double cos[6] = {1, 0, 0, 0, 0, -1};
        for (int k = 0; k < 6; ++k) d.XYZXYZ[k + 1] = cos[k];
    } else {
        const double cos[6] = {1, 0, 0, 0, 1, 0};
        for (int k = 0; k < 6; ++k) d.XYZXYZ[k + 1] = cos[k];
    }
    // Undoes the 1024 added to each voxel below: air at −1000 HU is stored as 24 and reads back as
    // 24 − 1024.
    d.INTENINTERCEPT = -1024.0f;
    d.INTENSCALE = 1.0f;
    d.LITTLE_ENDIAN_ = 1;
    d.ALLOCBITS_PER_PIXEL = 16;
    d.STOREDBITS_PER_PIXEL = 16;
    d.SAMPLESPERPIXEL = 1;
    d.IMAGESZ = static_cast<int32_t>(slice * 2);
    d.WINDOWCENTER = 40;
    d.WINDOWWIDTH = 80;
    d.KV = 80;
    d.MA = 100;

    std::vector<uint8_t> bytes(slice * 2);
    for (int32_t t = 0; t < c.T; ++t) {
        for (int32_t z = 0; z < c.Z; ++z) {
            // Only the numbering is reversed; position and voxels still follow z. With Z = 2 and T
            // = 40, frame 3 of slice 0 is number 7, or 8 when falling, while frame 3 of slice 1 is
            // number 44 when slice-major.
            const int32_t numberedSlice = c.fallingPositions ? c.Z - 1 - z : z;
            d.IMAGENUM = c.sliceMajor ? numberedSlice * c.T + t + 1 : t * c.Z + numberedSlice + 1;
            const double along = c.firstPosition + z * c.sliceMm;
            if (c.coronal) {
                d.XYZLOC[1] = -60;
                d.XYZLOC[2] = along;
                d.XYZLOC[3] = 40;
            } else {
                d.XYZLOC[1] = -60;
                d.XYZLOC[2] = -40;
                d.XYZLOC[3] = along;
            }
            d.LOCATION = along;
            const int16_t* src = p.hu.data() + (static_cast<std::size_t>(t) * c.Z + z) * slice;
            for (std::size_t k = 0; k < slice; ++k) {
                // Stored low byte first, matching LITTLE_ENDIAN_: 40 HU becomes 1064, or 0x0428,
                // written as 0x28 then 0x04. Values below −1024 HU would wrap round to large ones.
                const uint16_t v = static_cast<uint16_t>(src[k] + 1024);
                bytes[2 * k] = static_cast<uint8_t>(v & 0xFF);
                bytes[2 * k + 1] = static_cast<uint8_t>(v >> 8);
            }
            const std::string file = (p.seriesFolder / ("IM" + std::to_string(t) + "_" + std::to_string(z) + ".dcm")).string();
            int32_t length = 0;
            if (!WRITE_DICOM(file, d, length, true, bytes)) throw std::runtime_error("cannot write " + file);
            p.files.push_back(file);
        }
    }
    if (c.shuffle) {
        // A fresh generator keeps the file order independent of how much noise was drawn before.
        std::mt19937 rng(c.seed);
        std::shuffle(p.files.begin(), p.files.end(), rng);
    }
    p.indexFile = p.seriesFolder / "index.ind";
    std::ofstream index(p.indexFile);
    for (const std::string& f : p.files) index << f << "\n";
    return p;
}

int16_t smoothedUniform(int16_t v) {
    std::vector<int16_t> patch(9 * 9, v);
    // The centre voxel lies four voxels from each edge, so three passes keep border effects away
    // from it as long as one pass reaches no further than one voxel.
    for (int pass = 0; pass < 3; ++pass) SMOOTHBUFF16(patch, 9, 9, 1, 1, 0, 3, 1.25f, perfusionSmoothingMode, 1);
    return patch[4 * 9 + 4];
}

ProgramRun runHemoraProgram(const std::filesystem::path& workingFolder, const std::vector<std::string>& args,
                            const std::vector<std::string>& extraEnvironment) {
    ProcessOptions options;
    options.program = std::string(QV_APP_DIR) + "/Hemora";
    options.arguments = args;
    options.workingFolder = workingFolder.string();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Drops inherited variables that begin with HEMORA_, so the caller's own settings cannot
        // alter a test; the ones a test wants are appended afterwards.
        if (entry.rfind("HEMORA_", 0) != 0) env.push_back(entry);
    }
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    options.environment = env;
    options.output = ChildOutput::Relay;
    ProgramRun run;
    options.onLine = [&](const std::string& line) { run.output += line + "\n"; };
    ChildProcess child;
    if (!child.start(options)) throw std::runtime_error(child.error());
    child.wait(std::chrono::minutes(5));
    // A child not reported as exited, after a wait of at most five minutes, yields −1, the same
    // value as a run that has not started.
    run.status = child.status().exited ? child.status().exitCode : -1;
    return run;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hemora-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in place and creates the folder, so the string holds the
    // real name only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor; the
    // folder is then simply left behind.
    std::filesystem::remove_all(path_, ec);
}

// The amplitude is a factor, not the peak height: 0.5 with α = 4 and β = 1.5 peaks at 0.5 · 6⁴ ·
// e⁻⁴, about 11.9, six frames after t0. A zeroFrom of T or more cuts nothing off.
std::vector<float> gammaCurve(int32_t T, double t0, double amplitude, double alpha, double beta, int32_t zeroFrom) {
    std::vector<float> c(static_cast<std::size_t>(T), 0.0f);
    for (int32_t t = 0; t < std::min(T, zeroFrom); ++t) {
        const double u = t - t0;
        if (u > 0) c[static_cast<std::size_t>(t)] = static_cast<float>(amplitude * std::pow(u, alpha) * std::exp(-u / beta));
    }
    return c;
}

HemoraState preparedPhantom(const Phantom& phantom, std::ostream& progress) {
    HemoraState state;
    // The returned state keeps this pointer, so the stream must outlive it.
    state.out = &progress;
    state.APPFOLDERPATH = phantom.appFolder.string() + "/";
    state.SERFILELST = readFileList(phantom.indexFile.string());
    // The index may list the files shuffled, so they are sorted before the series is loaded.
    SORTDCMLISTBYPOS(state, state.SERFILELST);
    preparePerfusionSeries(state);
    return state;
}

}  // namespace qv::test
