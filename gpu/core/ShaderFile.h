#pragma once
// Shader text files of the resource folder: sections opened by the marker lines "//vert",
// "//frag" and "//pref" (each the whole line, exactly), lines ending at LF, CR or CR LF.
#include <string>
#include <string_view>

namespace qv::gpu {

struct ShaderSources {
    std::string vertex, fragment;  // each line followed by CR LF
};

// The vertex and fragment sections of a file's text. A second "//vert" section continues the
// first; each "//frag" starts the fragment text anew from fragHeader. Lines before the first
// marker and the "//pref" section are left out.
ShaderSources shaderSections(std::string_view text, const std::string& fragHeader);

// Reads the file's two sections. A missing file, or one that cannot be read, gives two empty
// texts and the console line "Unable to find " or "Unable to read " with the name (nothing
// for an empty name); the renderer then uses its built-in shaders.
void LOADVERTFRAG(const std::string& SHADERNAME, std::string& VERTEXPROGRAM, std::string& FRAGMENTPROGRAM,
                  const std::string& FRAGHEADER);

}  // namespace qv::gpu
