// The perfusion program as a user runs it: Hemora on a generated CT-perfusion series of a whole
// head (scalp, skull, brain with grey and white matter, ventricles, a delayed territory,
// arteries and a venous sinus) that moves a little from frame to frame, with our own bet and
// mcflirt in bin/ beside the workers, so that motion correction and brain extraction do real
// work. Every console line of the program ends a stage: its wall time and the processor time
// of the program with its waited-for tools and workers are taken there.
//
//   HemoraPipelineBenchmark [--runs N] [--cpus N] [--quick]
//
// Defaults: 3 runs on 8 processors (HEMORA_CPU_COUNT), 512 x 512 x 20 x 40; --quick uses
// 256 x 256 pixels. Goal: end to end under 15 s on 8 processors. Wall times move with the
// machine's load, which is printed with every run; the processor times move much less.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/PerfusionPhantom.h"
#include "tools/ProcessLauncher.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string loadAverage() {
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) != 3) return "unknown";
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << l[0] << " " << l[1] << " " << l[2];
    return out.str();
}

// Processor seconds of a running process and of the children it has waited for, from
// /proc/<pid>/stat (utime, stime, cutime, cstime).
double processTreeSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double ticks = 0;
    for (int k = 3; k <= 17 && fields >> f; ++k)
        if (k >= 14) ticks += std::stod(f);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double childrenSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    const auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

// The head, in mm from the centre of the slab (x right, y back, z up), before motion.
struct Head {
    // Enhancement curves in HU by tissue, over frames.
    std::vector<double> grey, white, delayed, artery, vein;

    // HU of a point at frame t, without noise.
    double at(double x, double y, double z, int32_t t) const {
        // The head narrows towards the top of the slab.
        const double taper = 1.0 - 0.15 * std::max(0.0, z / 50.0);
        const double ex = x / (88.0 * taper), ey = y / (108.0 * taper);
        const double r = std::sqrt(ex * ex + ey * ey);
        if (r > 1.0) return -1000.0;           // air
        if (r > 0.965) return 30.0;            // scalp
        if (r > 0.91) return 1100.0;           // skull
        if (r > 0.9) return 10.0;              // a thin layer of fluid under the skull
        const auto t_ = static_cast<std::size_t>(t);
        // Arteries (two middle cerebral, one anterior) run through every slice.
        const auto inCircle = [&](double cx, double cy, double radius) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius;
        };
        if (inCircle(-35, -5, 2.5) || inCircle(35, -5, 2.5) || inCircle(0, -40, 2.0)) return 40.0 + artery[t_];
        if (inCircle(0, 86 * taper, 4.0)) return 40.0 + vein[t_];  // the sagittal sinus
        // Ventricles: two small ellipses by the midline.
        const auto inEllipse = [&](double cx, double cy, double a, double b) {
            const double u = (x - cx) / a, v = (y - cy) / b;
            return u * u + v * v < 1.0;
        };
        if (inEllipse(-9, 5, 6, 22) || inEllipse(9, 5, 6, 22)) return 8.0;
        // A territory behind the right middle cerebral artery whose blood comes late.
        if (inEllipse(45, 30, 22, 28)) return 32.0 + delayed[t_];
        // Cortex: the outer band of the brain; white matter inside it.
        if (r > 0.78) return 40.0 + grey[t_];
        return 30.0 + white[t_];
    }
};

// Rigid motion of frame t: the head nods and turns a little and drifts, as patients do.
struct Motion {
    double angleZ, angleX, shiftX, shiftY, shiftZ;
};

Motion motionOf(int32_t t, int32_t T) {
    if (t == 0) return {0, 0, 0, 0, 0};
    const double phase = 2.0 * M_PI * t / T;
    constexpr double degree = M_PI / 180.0;
    return {1.5 * degree * std::sin(phase), 0.6 * degree * std::sin(2 * phase), 1.5 * std::sin(phase + 1.0),
            -1.2 * std::sin(1.3 * phase), 0.5 * std::sin(0.7 * phase)};
}

qv::test::Phantom writeHeadSeries(int32_t size, const fs::path& root) {
    qv::test::PhantomConfig c;
    c.X = size;
    c.Y = size;
    c.Z = 20;
    c.T = 40;
    c.pixelMm = 256.0 / size;
    c.sliceMm = 5.0;
    c.arrival = 5.5;
    c.peakHu = 500.0;
    c.shuffle = false;
    // The curves of the tissues come from the phantom's own model of blood volume, transit-time
    // shape and delay.
    qv::test::Phantom model;
    model.config = c;
    Head head;
    head.grey = model.enhancement({0, 0, 1, 1, false, 0.045, 1.5, 0.0});
    head.white = model.enhancement({0, 0, 1, 1, false, 0.02, 3.0, 0.0});
    head.delayed = model.enhancement({0, 0, 1, 1, false, 0.025, 5.0, 3.0});
    head.artery = model.enhancement({0, 0, 1, 1, true});
    head.vein = model.enhancement({0, 0, 1, 1, false, 0.8, 0.5, 3.0});

    const std::size_t slice = static_cast<std::size_t>(c.X) * c.Y;
    std::vector<int16_t> hu(slice * c.Z * c.T);
    const auto frame = [&](int32_t t) {
        const Motion m = motionOf(t, c.T);
        const double cz = std::cos(m.angleZ), sz = std::sin(m.angleZ), cx = std::cos(m.angleX), sx = std::sin(m.angleX);
        std::mt19937 noise(1000u + static_cast<uint32_t>(t));
        std::normal_distribution<double> gauss(0.0, 10.0);
        for (int32_t z = 0; z < c.Z; ++z) {
            for (int32_t y = 0; y < c.Y; ++y) {
                for (int32_t x = 0; x < c.X; ++x) {
                    // The scanner's point, moved back into the head's own frame.
                    const double px = (x - (c.X - 1) * 0.5) * c.pixelMm - m.shiftX;
                    const double py = (y - (c.Y - 1) * 0.5) * c.pixelMm - m.shiftY;
                    const double pz = (z - (c.Z - 1) * 0.5) * c.sliceMm - m.shiftZ;
                    const double hx = cz * px + sz * py, hy0 = -sz * px + cz * py;
                    const double hy = cx * hy0 + sx * pz, hz = -sx * hy0 + cx * pz;
                    double v = head.at(hx, hy, hz, t);
                    if (v > -1000.0) v += gauss(noise);
                    hu[((static_cast<std::size_t>(t) * c.Z + z) * c.Y + y) * c.X + x] =
                        static_cast<int16_t>(std::clamp(std::nearbyint(v), -1024.0, 3000.0));
                }
            }
        }
    };
    std::vector<std::jthread> threads;
    const int32_t n = std::max(1, static_cast<int32_t>(std::thread::hardware_concurrency()));
    for (int32_t k = 0; k < n; ++k)
        threads.emplace_back([&, k] {
            for (int32_t t = k; t < c.T; t += n) frame(t);
        });
    threads.clear();
    return qv::test::writePhantomSeries(c, std::move(hu), root);
}

struct Line {
    std::string text;
    double wall = 0, processor = 0;
};

struct Run {
    std::vector<Line> lines;
    double wall = 0, processor = 0;
    std::string loadBefore, loadAfter;
};

// Voxels with a value in any of the raw timing or volume maps: the voxels whose curves were
// fitted, but for the few whose every map is 0.
std::size_t mappedVoxels(const fs::path& rawMaps) {
    std::vector<bool> mapped;
    for (const char* name : {"TTP.f32", "BAT.f32", "CBV.f32"}) {
        std::ifstream in(rawMaps / name, std::ios::binary);
        std::vector<float> values(static_cast<std::size_t>(fs::file_size(rawMaps / name) / sizeof(float)));
        in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
        mapped.resize(values.size(), false);
        for (std::size_t k = 0; k < values.size(); ++k) mapped[k] = mapped[k] || values[k] != 0.0f;
    }
    return static_cast<std::size_t>(std::count(mapped.begin(), mapped.end(), true));
}

Run runHemora(const qv::test::Phantom& phantom, int32_t cpus) {
    Run run;
    qv::ProcessOptions options;
    options.program = std::string(QV_APP_DIR) + "/Hemora";
    options.arguments = {phantom.indexFile.string()};
    options.workingFolder = phantom.appFolder.string();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HEMORA_", 0) != 0) env.push_back(entry);
    }
    env.push_back("HEMORA_CPU_COUNT=" + std::to_string(cpus));
    env.push_back("HEMORA_RAW_MAPS=" + (phantom.root / "raw").string());
    options.environment = env;
    options.output = qv::ChildOutput::Relay;
    qv::ChildProcess child;
    auto last = Clock::now();
    double lastProcessor = 0;
    options.onLine = [&](const std::string& text) {
        // The last lines may come after the program has ended and its record is gone.
        const double processor = std::max(processTreeSeconds(child.pid()), lastProcessor);
        run.lines.push_back({text, secondsSince(last), processor - lastProcessor});
        last = Clock::now();
        lastProcessor = processor;
    };
    run.loadBefore = loadAverage();
    const double childrenBefore = childrenSeconds();
    const auto start = Clock::now();
    if (!child.start(options)) throw std::runtime_error(child.error());
    child.wait(std::chrono::minutes(10));
    run.wall = secondsSince(start);
    run.processor = childrenSeconds() - childrenBefore;
    run.loadAfter = loadAverage();
    if (!child.status().ok()) {
        for (const Line& l : run.lines) std::cerr << l.text << "\n";
        throw std::runtime_error("Hemora failed");
    }
    return run;
}

// The stage named by a console line: the text before its first "...".
std::string stageOf(const std::string& line) {
    const auto dots = line.find("...");
    return dots == std::string::npos ? line : line.substr(0, dots);
}

// Wall and processor seconds of every line of the stage in one run.
std::pair<double, double> stageSeconds(const Run& run, const std::string& stage) {
    double wall = 0, processor = 0;
    for (const Line& l : run.lines)
        if (stageOf(l.text) == stage) {
            wall += l.wall;
            processor += l.processor;
        }
    return {wall, processor};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int32_t size = 512, runs = 3, cpus = 8;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") size = 256;
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::stoi(argv[++i]));
        else if (a == "--cpus" && i + 1 < argc) cpus = std::max(1, std::stoi(argv[++i]));
        else {
            std::cerr << "Usage: " << argv[0] << " [--runs N] [--cpus N] [--quick]\n";
            return 2;
        }
    }
    qv::test::TempFolder dir;
    auto start = Clock::now();
    const qv::test::Phantom phantom = writeHeadSeries(size, dir.path());
    std::cout << "head series of " << size << " x " << size << " x 20 x 40 written in " << std::fixed << std::setprecision(1)
              << secondsSince(start) << " s\n";
    const fs::path bin(QV_APP_BIN_DIR);
    for (const char* tool : {"MTTirelo", "Dravik", "bet", "mcflirt"})
        fs::create_symlink(bin / tool, phantom.appFolder / "bin" / tool);

    std::vector<Run> all;
    for (int32_t r = 0; r < runs; ++r) {
        all.push_back(runHemora(phantom, cpus));
        const Run& run = all.back();
        std::cout << "run " << r + 1 << ": " << std::setprecision(2) << run.wall << " s wall, " << run.processor
                  << " processor seconds (" << std::setprecision(0) << 100.0 * run.processor / run.wall
                  << " %); load before " << run.loadBefore << ", after " << run.loadAfter << "\n";
        const auto doneAt = std::find_if(run.lines.begin(), run.lines.end(),
                                         [](const Line& l) { return l.text.find("Motion Correction") != std::string::npos; });
        if (r == 0 && doneAt != run.lines.end()) std::cout << "  (" << doneAt->text << ")\n";
    }

    // Stages by console line; the lines are the same in every run.
    std::cout << "\nstage (median of " << runs << " runs on " << cpus << " processors)   wall s   processor s\n";
    std::vector<std::string> seen;
    for (std::size_t k = 0; k < all.front().lines.size(); ++k) {
        const std::string stage = stageOf(all.front().lines[k].text);
        if (std::find(seen.begin(), seen.end(), stage) != seen.end()) continue;
        seen.push_back(stage);
        std::vector<double> wall, processor;
        for (const Run& run : all) {
            const auto [w, p] = stageSeconds(run, stage);
            wall.push_back(w);
            processor.push_back(p);
        }
        if (median(wall) < 0.005 && median(processor) < 0.005) continue;
        std::cout << "  " << std::left << std::setw(40) << stage << std::right << std::setprecision(2) << std::setw(7)
                  << median(wall) << std::setw(12) << median(processor) << "\n";
    }
    std::vector<double> walls, processors;
    for (const Run& run : all) {
        walls.push_back(run.wall);
        processors.push_back(run.processor);
    }
    // The fit's rate per processor second, to set beside the fit benchmark's.
    std::vector<double> fitProcessor;
    for (const Run& run : all) fitProcessor.push_back(stageSeconds(run, "Performing Gamma Fitting").second);
    const std::size_t fitted = mappedVoxels(phantom.root / "raw");
    std::cout << "  about " << fitted << " curves fitted: " << std::setprecision(0)
              << static_cast<double>(fitted) / median(fitProcessor) << " fits per processor second\n"
              << std::setprecision(2);
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    std::cout << "  " << std::left << std::setw(40) << "end to end (goal under 15 s)" << std::right << std::setw(7)
              << median(walls) << std::setw(12) << median(processors) << "\n"
              << "peak memory of the largest process (Hemora, a tool or a worker): " << u.ru_maxrss / 1024 << " MB\n";
    return 0;
}
