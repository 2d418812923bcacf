// Two doubles written as one 16-byte store. A caller that reads them back as
// one pair then takes the value straight from the store; two 8-byte stores
// read by one 16-byte load wait until both have reached the cache.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnholt::dsp {

inline void storePair(double* out, double first, double second) noexcept {
#if defined(__SSE2__)
    _mm_storeu_pd(out, _mm_set_pd(second, first));
#else
    out[0] = first;
    out[1] = second;
#endif
}

}  // namespace varnholt::dsp
