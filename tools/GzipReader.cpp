#include "tools/GzipReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>

namespace qv {

namespace {

// The length of the uncompressed data that a gzip file's last four bytes give (modulo 2^32),
// as a hint only: no more than deflate could expand the file to, and 0 when unreadable.
size_t trailerLength(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    uint8_t b[4];
    if (size < 18 || !in.seekg(size - 4) || !in.read(reinterpret_cast<char*>(b), 4)) return 0;
    const uint64_t length = b[0] | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24;
    return static_cast<size_t>(std::min<uint64_t>(length, static_cast<uint64_t>(size) * 1032));
}

}  // namespace

bool DECOMPRESSGZIP(const std::string& fileName, std::vector<uint8_t>& stream, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = fileName + ": " + why;
        return false;
    };
    std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(fileName.c_str(), "rb"), gzclose_r);
    if (!file) return fail("cannot be opened");
    // Tool results run to a hundred megabytes and more: room for the whole is made once, from
    // the length the gzip trailer gives, and the data is decompressed straight into it. One
    // chunk more, for the read that finds the end.
    constexpr size_t kChunk = size_t{1} << 20;
    stream.reserve(stream.size() + trailerLength(fileName) + kChunk);
    gzbuffer(file.get(), 1u << 20);
    for (;;) {
        const size_t at = stream.size();
        if (stream.capacity() < at + kChunk) stream.reserve(std::max(2 * stream.capacity(), at + kChunk));
        stream.resize(at + kChunk);
        const int n = gzread(file.get(), stream.data() + at, static_cast<unsigned>(kChunk));
        stream.resize(at + static_cast<size_t>(std::max(n, 0)));
        if (n < 0) {
            int code = 0;
            return fail(gzerror(file.get(), &code));
        }
        if (n == 0) break;
    }
    // zlib passes data that is not gzip through unchanged; a tool result must be compressed.
    if (gzdirect(file.get())) return fail("not gzip data");
    int code = Z_OK;
    const char* message = gzerror(file.get(), &code);
    if (code != Z_OK) return fail(message);
    const int closed = gzclose_r(file.release());
    if (closed != Z_OK) return fail(closed == Z_BUF_ERROR ? "truncated gzip data" : "damaged gzip data");
    return true;
}

}  // namespace qv
