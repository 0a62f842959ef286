/*
 * Splits a shader text file into separate vertex and fragment program texts. LOADVERTFRAG reads
 * the whole file into memory and hands it to shaderSections, which walks it once, line by line,
 * carrying only the current section from one line to the next. A failure shows itself to the
 * caller as two empty outputs.
 */
#include "gpu/core/ShaderFile.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/ConsoleDialogs.h"
#include "common/FileAccess.h"

namespace qv::gpu {

namespace {

enum class Section { None, Vertex, Fragment, Preferences };

// The whole file, or nothing when it cannot be read to its end.
bool readWhole(const std::string& name, std::string& text) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!file) return false;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
    // fread returns 0 both at the end of the file and on an error, and only ferror tells them
    // apart. After a failure text may hold the part already read.
    return std::ferror(file.get()) == 0;
}

}  // namespace

ShaderSources shaderSections(std::string_view text, const std::string& fragHeader) {
    ShaderSources out;
    Section section = Section::None;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of("\r\n", at);
        const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // A last line without a line end is still processed. CR LF is skipped as one break: in
        // "a\r\nb" it is found at 1 and the next line starts at 3.
        if (end == std::string_view::npos) at = text.size();
        else at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        if (line == "//pref") {
            section = Section::Preferences;
        } else if (line == "//frag") {
            out.fragment = fragHeader;
            section = Section::Fragment;
        } else if (line == "//vert") {
            section = Section::Vertex;
        } else if (section == Section::Vertex) {
            out.vertex.append(line).append("\r\n");
        } else if (section == Section::Fragment) {
            out.fragment.append(line).append("\r\n");
        }
    }
    return out;
}

void LOADVERTFRAG(const std::string& SHADERNAME, std::string& VERTEXPROGRAM, std::string& FRAGMENTPROGRAM,
                  const std::string& FRAGHEADER) {
    // Cleared before the early returns, so no text of an earlier load survives a failure.
    VERTEXPROGRAM.clear();
    FRAGMENTPROGRAM.clear();
    if (!FILEEXISTSEX(SHADERNAME)) {
        if (!SHADERNAME.empty()) MSG("Unable to find " + SHADERNAME);
        return;
    }
    std::string text;
    if (!readWhole(SHADERNAME, text)) {
        MSG("Unable to read " + SHADERNAME);
        return;
    }
    ShaderSources sources = shaderSections(text, FRAGHEADER);
    VERTEXPROGRAM = std::move(sources.vertex);
    FRAGMENTPROGRAM = std::move(sources.fragment);
}

}  // namespace qv::gpu
