#include "common/ConsoleDialogs.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <mutex>

namespace qv {

namespace {

// Standard output is process-wide, so is its lock.
std::mutex& outputLock() {
    static std::mutex m;
    return m;
}

void writeLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    std::lock_guard<std::mutex> guard(outputLock());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string joined(double a, double b, double c, double d, char sep) {
    return formatGeneral(a) + sep + formatGeneral(b) + sep + formatGeneral(c) + sep + formatGeneral(d);
}

}  // namespace

std::string formatGeneral(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, res.ptr);
}

void SHOWMESSAGE(std::string_view text) { writeLine(text); }
void SHOWMSG(std::string_view text) { writeLine(text); }
void MSG(std::string_view text) { writeLine(text); }
void VX(double a, double b, double c, double d) { MSG(joined(a, b, c, d, ':')); }
void MSGFX(double a, double b, double c, double d) { MSG(joined(a, b, c, d, 'x')); }

int16_t MSGDLG(std::string_view msg, TMsgDlgType, TMsgDlgButtons, int32_t) {
    writeLine(std::string("WARNING: dialogs not being used. Unabled to process this ") + std::string(msg));
    return MRNO;
}

std::string GETSTR(std::string_view prompt) {
    writeLine(prompt);
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    return line;
}

int32_t GETINT(std::string_view text, int32_t lmin, int32_t ldefault, int32_t lmax) {
    writeLine(std::string(text) + " [" + std::to_string(lmin) + ".." + std::to_string(lmax) + "], default " +
              std::to_string(ldefault));
    std::string line;
    int32_t value = 0;
    bool ok = false;
    if (std::getline(std::cin, line) && !line.empty()) {
        const char* first = line.data();
        const char* last = first + line.size();
        if (*first == '+') ++first;  // a leading sign is part of a decimal number
        auto res = std::from_chars(first, last, value);
        ok = res.ec == std::errc() && res.ptr == last && first != last;
    }
    if (!ok) {
        writeLine(std::to_string(ldefault));
        value = ldefault;
    }
    if (value < lmin) value = lmin;
    if (value > lmax) value = lmax;
    return value;
}

void MYREADLN() {}

}  // namespace qv
