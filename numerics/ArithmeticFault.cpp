/*
 * Tracks the nesting of FaultCheck scopes per thread, so that only the outermost one saves, clears
 * and restores the floating-point flags. Poll can test them at any depth, and the destructor
 * restores them when an exception or early return bypasses Finish.
 */
#include "numerics/ArithmeticFault.h"

namespace qv {
namespace {
thread_local int gCheckDepth = 0;
}

FaultCheck::FaultCheck(const char* routine) : routine_(routine), outermost_(gCheckDepth == 0) {
    ++gCheckDepth;
    if (outermost_) {
        std::fegetexceptflag(&saved_, kFaultFlags);
        std::feclearexcept(kFaultFlags);
    }
}

FaultCheck::~FaultCheck() {
    --gCheckDepth;
    if (outermost_ && !finished_) std::fesetexceptflag(&saved_, kFaultFlags);
}

namespace {
[[noreturn]] void Throw(const char* routine, int raised) {
    std::string what = std::string("Floating point fault in ") + routine + ":";
    if (raised & FE_INVALID) what += " invalid operation";
    if (raised & FE_DIVBYZERO) what += " division by zero";
    if (raised & FE_OVERFLOW) what += " overflow";
    throw ArithmeticFault(what);
}
}  // namespace

void FaultCheck::Finish() {
    if (!outermost_ || finished_) return;
    finished_ = true;
    const int raised = std::fetestexcept(kFaultFlags);
    // The raised flags were read just above, because this restore overwrites them; it precedes
    // Throw so the caller's flags are back on both ways out.
    std::fesetexceptflag(&saved_, kFaultFlags);
    if (raised != 0) Throw(routine_, raised);
}

void FaultCheck::Poll() const {
    const int raised = std::fetestexcept(kFaultFlags);
    if (raised != 0) Throw(routine_, raised);
}

}  // namespace qv
