#include "support/MovieProbe.h"

#include <fstream>
#include <vector>

#include "tools/ProcessLauncher.h"

namespace qv::test {

MovieFacts probeMovie(const std::filesystem::path& movie) {
    MovieFacts facts;
    ProcessOptions o;
    o.program = "/usr/bin/ffprobe";
    o.arguments = {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                   "stream=codec_name,pix_fmt,width,height,nb_read_frames", "-of", "default=noprint_wrappers=1",
                   movie.string()};
    o.output = ChildOutput::Relay;
    o.mergeStderr = false;
    o.onLine = [&facts](const std::string& line) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) return;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        auto number = [&value] { return value.empty() || value == "N/A" ? 0 : std::stoi(value); };
        if (key == "codec_name") facts.codec = value;
        else if (key == "pix_fmt") facts.pixelFormat = value;
        else if (key == "width") facts.width = number();
        else if (key == "height") facts.height = number();
        else if (key == "nb_read_frames") facts.frames = number();
    };
    if (!runProcess(o, std::chrono::minutes(2)).ok()) return {};
    return facts;
}

void writeGreyBmp(const std::filesystem::path& file, int width, int height, uint8_t grey) {
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const uint32_t pixels = static_cast<uint32_t>(rowBytes * height);
    std::vector<uint8_t> out(54 + pixels, 0);
    auto put16 = [&out](size_t at, uint16_t v) { out[at] = v & 0xFF, out[at + 1] = v >> 8; };
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xFF;
    };
    out[0] = 'B', out[1] = 'M';
    put32(2, 54 + pixels);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, pixels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) out[54 + static_cast<size_t>(y) * rowBytes + x] = grey;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

}  // namespace qv::test
