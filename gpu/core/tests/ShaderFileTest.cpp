/*
 * Checks how one shader text is split into vertex and fragment sources at its marker lines, and
 * how a file is loaded through that split. The first test feeds texts directly and covers repeated
 * markers, text outside the sections and the three styles of line end. The second goes through
 * files and compares the console message along with both sources, so a failed load must report
 * itself and still leave defined, empty results.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gpu/core/ShaderFile.h"

namespace qv::gpu {
namespace {

TEST(ShaderFile, Sections) {
    struct Case {
        const char* what;
        std::string text;
        std::string vertex, fragment;
    } cases[] = {
        {"both sections", "//vert\nx\n//frag\ny\nz\n", "x\r\n", "y\r\nz\r\n"},
        {"no marker", "void main() {}\n", "", ""},
        {"a second //frag replaces", "//frag\nold\n//frag\nnew\n", "", "new\r\n"},
        {"a second //vert continues", "//vert\na\n//frag\nf\n//vert\nb\n", "a\r\nb\r\n", "f\r\n"},
        {"a marker after a blank is text", "//vert\n //vert\n//frag \n", " //vert\r\n//frag \r\n", ""},
        {"preferences are skipped", "//pref\ngain|float|0|1|4|Gain\n//frag\ny\n", "", "y\r\n"},
        {"lines before any marker belong nowhere", "x\n//vert\nv", "v\r\n", ""},
        {"CR line ends", "//vert\rx\r//frag\ry\r", "x\r\n", "y\r\n"},
        {"CR LF line ends", "//vert\r\nx\r\n\r\n//frag\r\ny", "x\r\n\r\n", "y\r\n"},
    };
    for (const Case& c : cases) {
        // The expected texts end every line in CR LF, whatever the input used, even for a last
        // line without an end.
        const ShaderSources s = shaderSections(c.text, "");
        EXPECT_EQ(s.vertex, c.vertex) << c.what;
        EXPECT_EQ(s.fragment, c.fragment) << c.what;
    }
    // The third argument goes in front of the fragment source unchanged: its own line end stays a
    // bare LF while the section's line becomes CR LF.
    EXPECT_EQ(shaderSections("//frag\ny\n", "#version 330\n").fragment, "#version 330\ny\r\n");
}

TEST(ShaderFile, MissingAndUnreadableFilesGiveEmptyTexts) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qv-shader-" + std::to_string(::getpid()) + ".glsl");
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the first load.
    std::ofstream(file) << "//vert\nv\n//frag\nf\n";
    struct Case {
        std::string name;
        std::string console;
        std::string vertex, fragment;
    } cases[] = {
        {file.string(), "", "v\r\n", "f\r\n"},
        {"", "", "", ""},
        {"/nonexistent/Render.glsl", "Unable to find /nonexistent/Render.glsl\n", "", ""},
        // Exists, and every read of it fails.
        {"/proc/self/mem", "Unable to read /proc/self/mem\n", "", ""},
    };
    for (const Case& c : cases) {
        // Both start non-empty, so an expected empty text proves that the load cleared the old one
        // and did not merely leave it alone.
        std::string vertex = "old", fragment = "old";
        ::testing::internal::CaptureStdout();
        LOADVERTFRAG(c.name, vertex, fragment, "");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console) << c.name;
        EXPECT_EQ(vertex, c.vertex) << c.name;
        EXPECT_EQ(fragment, c.fragment) << c.name;
    }
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace qv::gpu
