/*
 * Asks ffprobe about a movie's first video stream, turning its key=value lines into a MovieFacts,
 * and writes frames of a single grey through BmpFrameWriter.
 */
#include "support/MovieProbe.h"

#include <stdexcept>
#include <vector>

#include "tools/BmpFrame.h"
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
    // Error text stays out of the lines parsed below, where a message containing "=" could pass
    // for a value.
    o.mergeStderr = false;
    o.onLine = [&facts](const std::string& line) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) return;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // ffprobe prints N/A for a value it does not know, on which std::stoi would throw; it
        // counts as 0.
        auto number = [&value] { return value.empty() || value == "N/A" ? 0 : std::stoi(value); };
        if (key == "codec_name") facts.codec = value;
        else if (key == "pix_fmt") facts.pixelFormat = value;
        else if (key == "width") facts.width = number();
        else if (key == "height") facts.height = number();
        else if (key == "nb_read_frames") facts.frames = number();
    };
    // A failed run discards whatever was already gathered, so callers never see half-filled facts.
    if (!runProcess(o, std::chrono::minutes(2)).ok()) return {};
    return facts;
}

void writeGreyBmp(const std::filesystem::path& file, int width, int height, uint8_t grey) {
    // Three equal bytes per pixel make grey, whatever the channel order. Rows are packed without
    // padding: 5 pixels take 15 bytes, matching the width * 3 passed below.
    const std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, grey);
    BmpFrameWriter writer;
    if (const std::string error = writer.write(file, pixels.data(), width, height, width * 3, 0, 0); !error.empty())
        throw std::runtime_error(error);
}

}  // namespace qv::test
