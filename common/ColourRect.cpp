/*
 * Converts colours and unit rectangles to and from text with four numbers. Rectangles share the
 * colour parser: STRTOUNITRECT lets STRTORGBA read left, top, right and bottom as the four colour
 * bytes and divides each by 255.
 */
#include "common/ColourRect.h"

#include <utility>

#include "common/NumberConversion.h"
#include "common/NumberRoutines.h"

namespace qv {

glRGBaQUAD RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }

std::string RGBATOSTR(const glRGBaQUAD& c) {
    return std::to_string(c.RGBRED) + "|" + std::to_string(c.RGBGREEN) + "|" + std::to_string(c.RGBBLUE) + "|" +
           std::to_string(c.RGBRESERVED);
}

bool STRTORGBA(std::string_view text, glRGBaQUAD& colour) {
    // The shortest full text, "0|0|0|0", has seven characters.
    if (text.size() < 7) return false;
    uint8_t parts[4] = {};
    int runs = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        const std::optional<int32_t> v = parseInt32(text.substr(start, i - start));
        if (!v) return false;
        // Runs after the fourth are not stored, but they are still parsed, so one too long for 32
        // bits fails the whole text. A minus sign is only a separator: "-5" reads as 5.
        if (runs < 4) parts[runs] = BYTEBOUND(*v);
        ++runs;
    }
    if (runs < 4) return false;
    colour = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

TUnitRect CREATEUNITRECT(float l, float t, float r, float b) { return {UNITBOUND(l), UNITBOUND(t), UNITBOUND(r), UNITBOUND(b)}; }

void SENSIBLEUNITRECT(TUnitRect& rect) {
    rect = CREATEUNITRECT(rect.L, rect.T, rect.R, rect.B);
    if (rect.L > rect.R) std::swap(rect.L, rect.R);
    // An empty span grows downwards from R, so 1..1 becomes 0.9..1; near zero R moves instead, so
    // 0..0 becomes 0..0.1.
    if (rect.L == rect.R) {
        if (rect.R < 0.1f)
            rect.R = 0.1f;
        else
            rect.L = rect.R - 0.1f;
    }
    if (rect.B > rect.T) std::swap(rect.B, rect.T);
    if (rect.B == rect.T) {
        if (rect.T < 0.1f)
            rect.T = 0.1f;
        else
            rect.B = rect.T - 0.1f;
    }
}

// The text keeps only steps of 1/255: 0.5 becomes "128", which reads back as about 0.502.
std::string UNITTOBYTESTR(float v) { return std::to_string(roundToInt<int32_t>(UNITBOUND(v) * 255.0f).value_or(0)); }

std::string UNITRECTTOSTR(const TUnitRect& rect) {
    return UNITTOBYTESTR(rect.L) + "|" + UNITTOBYTESTR(rect.T) + "|" + UNITTOBYTESTR(rect.R) + "|" + UNITTOBYTESTR(rect.B);
}

bool STRTOUNITRECT(std::string_view text, TUnitRect& rect) {
    glRGBaQUAD q{};
    if (!STRTORGBA(text, q)) return false;
    rect = {q.RGBRED / 255.0f, q.RGBGREEN / 255.0f, q.RGBBLUE / 255.0f, q.RGBRESERVED / 255.0f};
    return true;
}

}  // namespace qv
