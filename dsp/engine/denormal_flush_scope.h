// Sets flush-to-zero and denormals-are-zero for the lifetime of the object and
// restores the caller's floating-point control register afterwards.
#pragma once

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define VURU_HAS_MXCSR 1
#endif

namespace varnholt::dsp {

// The control register belongs to the thread, so the object must be destroyed on the thread that
// made it, and overlapping scopes must end in reverse order.
class DenormalFlushScope {
public:
#if defined(VURU_HAS_MXCSR)
    static constexpr unsigned kFlushBits = 0x8000u | 0x0040u;  // FTZ | DAZ
    DenormalFlushScope() noexcept : saved(_mm_getcsr()) { _mm_setcsr(saved | kFlushBits); }
    // Writes back the whole register, so exception flags raised inside the scope are dropped too.
    ~DenormalFlushScope() { _mm_setcsr(saved); }
#elif defined(__aarch64__)
    static constexpr unsigned long kFlushBits = 1ul << 24;  // FPCR.FZ
    DenormalFlushScope() noexcept {
        __asm__ volatile("mrs %0, fpcr" : "=r"(saved));
        // OR leaves the caller's rounding mode and other control bits as they were.
        const unsigned long v = saved | kFlushBits;
        __asm__ volatile("msr fpcr, %0" : : "r"(v));
    }
    ~DenormalFlushScope() { __asm__ volatile("msr fpcr, %0" : : "r"(saved)); }
#else
    DenormalFlushScope() noexcept = default;
#endif
    // A copy would write the saved register back a second time.
    DenormalFlushScope(const DenormalFlushScope&) = delete;
    DenormalFlushScope& operator=(const DenormalFlushScope&) = delete;

private:
#if defined(VURU_HAS_MXCSR)
    unsigned saved;
#elif defined(__aarch64__)
    unsigned long saved = 0;
#endif
};

}  // namespace varnholt::dsp
