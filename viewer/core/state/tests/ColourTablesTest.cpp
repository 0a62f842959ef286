/*
 * Checks the colour functions against fixed RGB triples: wavelengths in nanometres, and named
 * tables read at a fraction f. The functions write through byte references and may leave them
 * alone, so the bytes hold a known non-black colour before each call. That tells a written black
 * from an entry that wrote nothing.
 */
#include "viewer/core/state/ColourTables.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace qv {
namespace {

using Rgb = std::array<int, 3>;

// The default start {7, 8, 9} is no expected colour of the table points below, so a name or
// fraction that writes nothing fails there.
Rgb colour(double f, const std::string& name, Rgb start = {7, 8, 9}) {
    uint8_t r = start[0], g = start[1], b = start[2];
    RAINBOWCOLOR(f, r, g, b, name);
    return {r, g, b};
}

TEST(ColourTablesTest, WavelengthBandsAndFading) {
    struct Case { double nm; Rgb rgb; };
    const Case cases[] = {{379, {0, 0, 0}},     {400, {131, 0, 181}}, {440, {0, 0, 255}},
                          {490, {0, 255, 255}}, {510, {0, 255, 0}},   {700, {255, 0, 0}},
                          {701, {253, 0, 0}},   {781, {0, 0, 0}}};
    for (const auto& c : cases) {
        // Starting at 1 makes an expected 0 prove that the byte was written.
        uint8_t r = 1, g = 1, b = 1;
        WAVELENGTHTORGB(c.nm, r, g, b);
        EXPECT_EQ((Rgb{r, g, b}), c.rgb) << c.nm << " nm";
    }
}

TEST(ColourTablesTest, TablesAtTheirKnownPoints) {
    struct Case { std::string name; double f; Rgb rgb; };
    // Pairs such as 95/255 and 96/255 sit on the two sides of a step. The Red rows agree with
    // twice the truncated 255·f, capped at 255: 0.25 gives 63 and so 126. Blue Ice at 0.5 (127.5)
    // must take entry 127 with green 255, not entry 128 with green 166.
    const Case cases[] = {
        {"Rainbow", 0, {97, 0, 97}},          {"Rainbow", 0.25, {0, 213, 255}},
        {"Rainbow", 0.5, {255, 255, 0}},      {"Rainbow", 0.75, {255, 0, 0}},
        {"Rainbow", 1, {97, 0, 0}},           {"Rainbow", -3, {97, 0, 97}},
        {"Rainbow", 4, {97, 0, 0}},           {"Red", 0, {0, 0, 0}},
        {"Red", 0.25, {126, 0, 0}},           {"Red", 0.5, {254, 0, 0}},
        {"Red", 0.6, {255, 0, 0}},            {"Red", 1, {255, 0, 0}},
        {"Green", 0.5, {0, 254, 0}},          {"Blue", 1, {0, 0, 255}},
        // Below the ramp the single-colour tables give black, not the ramp's low byte.
        {"Red", -0.3, {0, 0, 0}},             {"Blue", -1, {0, 0, 0}},
        {"Hot Metal", 95 / 255.0, {255, 0, 0}},   {"Hot Metal", 96 / 255.0, {255, 128, 0}},
        {"Hot Metal", 191 / 255.0, {255, 255, 0}}, {"Hot Metal", 192 / 255.0, {255, 255, 192}},
        {"Hot Metal", 0.5, {255, 170, 0}},    {"Hot Metal", 1, {255, 255, 255}},
        {"Blue Ice", 1 / 255.0, {0, 2, 255}},  {"Blue Ice", 127 / 255.0, {0, 255, 255}},
        {"Blue Ice", 128 / 255.0, {0, 166, 255}}, {"Blue Ice", 196 / 255.0, {0, 255, 255}},
        {"Blue Ice", 197 / 255.0, {0, 197, 255}}, {"Blue Ice", 0.5, {0, 255, 255}},
        {"Blue Ice", 1, {0, 255, 255}},       {"Blue Ice", 7, {0, 255, 255}},
    };
    for (const auto& c : cases) EXPECT_EQ(colour(c.f, c.name), c.rgb) << c.name << " at " << c.f;
}

TEST(ColourTablesTest, UndefinedEntriesKeepTheCallersBytes) {
    struct Case { std::string name; double f; };
    // Names must match exactly, in case and trailing blanks too. The ends differ by table: Hot
    // Metal writes nothing above 1, while Blue Ice at 7 still gives its last colour.
    const Case cases[] = {{"GrayScale", 0.5}, {"rainbow", 0.5}, {"", 0.5},         {"Rainbow ", 0.5},
                          {"Hot Metal", 0},  {"Hot Metal", -1}, {"Hot Metal", 1.01}, {"Blue Ice", 0},
                          {"Blue Ice", -2}};
    for (const auto& c : cases) EXPECT_EQ(colour(c.f, c.name), (Rgb{7, 8, 9})) << "'" << c.name << "' at " << c.f;
}

}  // namespace
}  // namespace qv
