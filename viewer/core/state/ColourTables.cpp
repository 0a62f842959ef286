/*
 * Turns a table fraction or a wavelength into 8-bit red, green and blue. RAINBOWCOLOR picks a
 * branch by name: "Rainbow" stretches the fraction over 380 to 780 and goes on to WAVELENGTHTORGB,
 * which mixes raw channels, dims them towards both ends and sends them through gammaChannel. The
 * other tables are linear ramps limited by byteOf. No state is kept between calls.
 */
#include "viewer/core/state/ColourTables.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Rounds to nearest with halves to even, whatever the current rounding mode.
uint8_t gammaChannel(double raw, double factor) {
    if (raw == 0.0) return 0;
    const double v = 255.0 * std::pow(raw * factor, 0.8);
    double r = std::floor(v);
    const double diff = v - r;
    // 2.5 stays 2 because 2 is even, while 3.5 becomes 4.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
}

// A ramp value limited to one byte. Below 0 it is black: the low byte of a negative ramp
// would be an arbitrary bright colour.
uint8_t byteOf(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

void WAVELENGTHTORGB(double wavelength, uint8_t& R, uint8_t& G, uint8_t& B) {
    const double w = wavelength;
    // The band is chosen by the whole wavelength but the slopes use the exact one. At 439.5 the
    // first band still applies and red is 0.5 / 60; comparing w itself would pick the next band
    // and make green negative.
    const double c = std::trunc(w);
    double r = 0, g = 0, b = 0;
    if (c < 380) {
    } else if (c <= 439) {
        r = (440 - w) / 60;
        b = 1;
    } else if (c <= 489) {
        g = (w - 440) / 50;
        b = 1;
    } else if (c <= 509) {
        g = 1;
        b = (510 - w) / 20;
    } else if (c <= 579) {
        r = (w - 510) / 70;
        g = 1;
    } else if (c <= 644) {
        r = 1;
        g = (645 - w) / 65;
    } else if (c <= 780) {
        r = 1;
    }
    // Fades the ends of the spectrum down to 0.3: 400 gives 0.3 + 0.7 * 20 / 40 = 0.65, and so
    // does 740.
    double factor = 0;
    if (c < 380 || c > 780) factor = 0;
    else if (c <= 419) factor = 0.3 + 0.7 * (w - 380) / 40;
    else if (c <= 700) factor = 1;
    else factor = 0.3 + 0.7 * (780 - w) / 80;
    R = gammaChannel(r, factor);
    G = gammaChannel(g, factor);
    B = gammaChannel(b, factor);
}

void RAINBOWCOLOR(double fraction, uint8_t& R, uint8_t& G, uint8_t& B, const std::string& LUTName) {
    const double f = fraction;
    if (LUTName == "Rainbow") {
        const double w = std::clamp(380.0 + 400.0 * f, 380.0, 780.0);
        WAVELENGTHTORGB(w, R, G, B);
    } else if (LUTName == "Red" || LUTName == "Green" || LUTName == "Blue") {
        // Doubling makes the ramp reach full strength halfway: 0.25 gives 2 * 63 = 126, and from
        // step 128 on the value is held at 255.
        const uint8_t v = byteOf(2.0 * std::trunc(255.0 * f));
        R = LUTName == "Red" ? v : 0;
        G = LUTName == "Green" ? v : 0;
        B = LUTName == "Blue" ? v : 0;
    } else if (LUTName == "Hot Metal") {
        // k only selects the band; the ramps use the exact fraction, so 0.2 gives k = 51 and red
        // 136. With k = 0 or above 255 no band matches and the caller's colour stays.
        const double k = std::trunc(255.0 * f);
        if (k >= 1 && k <= 95) {
            R = byteOf(std::trunc(65025.0 * f / 95.0));
            G = 0;
            B = 0;
        } else if (k >= 96 && k <= 191) {
            R = 255;
            G = byteOf(std::trunc(65025.0 * f / 191.0));
            B = 0;
        } else if (k >= 192 && k <= 255) {
            R = 255;
            G = 255;
            B = byteOf(std::trunc(255.0 * f));
        }
    } else if (LUTName == "Blue Ice") {
        // Green is scaled anew in each of the lower bands to reach 255 at that band's last step. k
        // = 0 writes nothing, while the top band has no upper limit and relies on byteOf.
        const double k = std::trunc(255.0 * f);
        if (k >= 1 && k <= 127) {
            R = 0;
            G = byteOf(std::trunc(65025.0 * f / 127.0));
            B = 255;
        } else if (k >= 128 && k <= 196) {
            R = 0;
            G = byteOf(std::trunc(65025.0 * f / 196.0));
            B = 255;
        } else if (k >= 197) {
            R = 0;
            G = byteOf(std::trunc(255.0 * f));
            B = 255;
        }
    }
}

}  // namespace qv
