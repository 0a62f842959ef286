/*
 * Replaces dialogs with lines on standard output and answers read from standard input. Output
 * meets in writeLine, which holds one lock for the process. SHOWMESSAGE, and FX through it, first
 * looks for a MessageCapture on the calling thread; the other message routines write directly and
 * are not captured.
 */
#include "common/ConsoleDialogs.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <optional>

namespace qv {

namespace {

// Standard output is process-wide, so is its lock.
std::mutex& outputLock() {
    static std::mutex m;
    return m;
}

void writeLine(std::string_view text) {
    std::string line(text);
    // The newline joins the text before the single write, so lines from several threads do not
    // mix; the flush passes each on at once, even into a pipe.
    line += '\n';
    std::lock_guard<std::mutex> guard(outputLock());
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string joined(double a, double b, double c, double d, char sep) {
    return formatGeneral(a) + sep + formatGeneral(b) + sep + formatGeneral(c) + sep + formatGeneral(d);
}

thread_local MessageCapture* currentCapture = nullptr;

}  // namespace

// Captures form a chain through outer_, so nested ones must end in reverse order, on the thread
// that made them.
MessageCapture::MessageCapture(bool echo) : echo_(echo), outer_(currentCapture) { currentCapture = this; }

MessageCapture::~MessageCapture() { currentCapture = outer_; }

void SHOWMESSAGE(std::string_view text) {
    if (MessageCapture* capture = currentCapture) {
        // Only the innermost capture gets the line; an outer one does not see it.
        capture->lines.emplace_back(text);
        if (!capture->echo_) return;
    }
    writeLine(text);
}
void SHOWMSG(std::string_view text) { writeLine(text); }
void MSG(std::string_view text) { writeLine(text); }
void VX(double a, double b, double c, double d) { MSG(joined(a, b, c, d, ':')); }
void MSGFX(double a, double b, double c, double d) { MSG(joined(a, b, c, d, 'x')); }

// Does not wait for an answer: type, buttons and help context are ignored and the result is MRNO.
int16_t MSGDLG(std::string_view msg, TMsgDlgType, TMsgDlgButtons, int32_t) {
    writeLine(std::string("WARNING: dialogs not being used. Unabled to process this ") + std::string(msg));
    return MRNO;
}

std::string GETSTR(std::string_view prompt) {
    writeLine(prompt);
    std::string line;
    // The end of input gives the same empty text as an empty line.
    if (!std::getline(std::cin, line)) return {};
    return line;
}

int32_t GETINT(std::string_view text, int32_t lmin, int32_t ldefault, int32_t lmax) {
    writeLine(std::string(text) + " [" + std::to_string(lmin) + ".." + std::to_string(lmax) + "], default " +
              std::to_string(ldefault));
    std::string line;
    std::optional<int32_t> parsed;
    if (std::getline(std::cin, line)) parsed = parseInt32(line);
    int32_t value = ldefault;
    if (parsed) {
        value = *parsed;
    } else {
        // Shows the default that stands in for missing or unreadable input.
        writeLine(std::to_string(ldefault));
    }
    // The limits apply to the default as well. With 1..10, an input of 50 gives 10.
    if (value < lmin) value = lmin;
    if (value > lmax) value = lmax;
    return value;
}

// Returns at once, without waiting for a key or reading input.
void MYREADLN() {}

void FX(double a) { SHOWMESSAGE(formatGeneral(a)); }
void FX(double a, double b) { SHOWMESSAGE(formatGeneral(a) + "x" + formatGeneral(b)); }
void FX(double a, double b, double c) { SHOWMESSAGE(formatGeneral(a) + "x" + formatGeneral(b) + "x" + formatGeneral(c)); }
void FX(double a, double b, double c, double d) { SHOWMESSAGE(joined(a, b, c, d, 'x')); }

bool OKMSG(std::string_view msg) {
    return MSGDLG(msg, mtConfirmation, (1u << mbYes) | (1u << mbCancel), 0) != MRCANCEL;
}

void SHOWDEBUG(std::string_view text) { writeLine(text); }
bool RESETINIDEFAULTS() { return false; }

}  // namespace qv
