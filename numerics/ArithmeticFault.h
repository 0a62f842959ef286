#pragma once
// Floating-point faults of the fits. The library does not enable hardware traps; instead each
// public fit and optimiser clears the invalid-operation, division-by-zero and overflow flags on
// entry and tests them on exit, so a fault anywhere inside (a model dividing by a zero
// parameter, the logarithm of a negative start value) ends the call with one ArithmeticFault,
// which the per-voxel callers catch. The caller's own flags are restored either way.
#include <cfenv>
#include <stdexcept>
#include <string>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qv {

class ArithmeticFault : public std::runtime_error {
public:
    explicit ArithmeticFault(const std::string& what) : std::runtime_error(what) {}
};

inline constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The fault flags raised by double-precision arithmetic, read and cleared inline for the
// batch model, which tests them around every objective evaluation. On x86-64 doubles are
// computed in the SSE unit, whose status register holds these flags at the same bits (the x87
// unit, which only long double uses, keeps its own: fetestexcept reads both). The compiler does
// not order arithmetic against the flags: doubleFaultFlagsAfter reads them only once `value`
// (the result the test is about) has been computed.
#if defined(__SSE2__)
static_assert(FE_INVALID == 0x01 && FE_DIVBYZERO == 0x04 && FE_OVERFLOW == 0x08);
inline int doubleFaultFlags() { return static_cast<int>(_mm_getcsr()) & kFaultFlags; }
inline int doubleFaultFlagsAfter(double& value) {
    unsigned status = 0;
    __asm__ volatile("stmxcsr %1" : "+x"(value), "=m"(status));
    return static_cast<int>(status) & kFaultFlags;
}
inline void clearDoubleFaultFlags() { _mm_setcsr(_mm_getcsr() & ~static_cast<unsigned>(kFaultFlags)); }
#else
inline int doubleFaultFlags() { return std::fetestexcept(kFaultFlags); }
inline int doubleFaultFlagsAfter(double& value) {
    const volatile double computed = value;
    (void)computed;
    return std::fetestexcept(kFaultFlags);
}
inline void clearDoubleFaultFlags() { std::feclearexcept(kFaultFlags); }
#endif

// Scope of one public call. Nested calls (a fit calling its optimiser) leave the checking to
// the outermost one.
class FaultCheck {
public:
    explicit FaultCheck(const char* routine);
    ~FaultCheck();
    FaultCheck(const FaultCheck&) = delete;
    FaultCheck& operator=(const FaultCheck&) = delete;
    // Call on the normal way out: throws ArithmeticFault when a fault flag was raised.
    void Finish();
    // Throws at once when a fault flag has been raised since the outermost call began, so that
    // an optimiser does not go on iterating on infinities or not-a-numbers.
    void Poll() const;

private:
    const char* routine_;
    bool outermost_;
    bool finished_ = false;
    std::fexcept_t saved_{};
};

}  // namespace qv
