#include "tools/GzipReader.h"

#include <zlib.h>

#include <memory>

namespace qv {

bool DECOMPRESSGZIP(const std::string& fileName, std::vector<uint8_t>& stream, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = fileName + ": " + why;
        return false;
    };
    std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(fileName.c_str(), "rb"), gzclose_r);
    if (!file) return fail("cannot be opened");
    uint8_t chunk[65536];
    for (;;) {
        const int n = gzread(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            int code = 0;
            return fail(gzerror(file.get(), &code));
        }
        if (n == 0) break;
        stream.insert(stream.end(), chunk, chunk + n);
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
