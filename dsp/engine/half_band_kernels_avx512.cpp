// The half-band inner products for AVX-512. This file alone is built with
// -mavx512f -mavx512dq -mavx512vl -mfma and is only entered after a run-time
// processor check.
// The header's inline functions are deliberately not included here: an
// inline definition compiled for AVX-512 could be the one the linker keeps.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace varnholt::dsp::detail {

double symmetricSumAvx512_48(const double* taps, const double* w) noexcept;
double symmetricSumAvx512_20(const double* taps, const double* w) noexcept;

namespace {

#if defined(__AVX512F__)
template <int N>
double sum512(const double* taps, const double* w) noexcept {
    static_assert(N % 4 == 0, "four pairs per step");
    // Masked forms with a defined source throughout: GCC 12 reports the
    // undefined source of the plain permute and extract as uninitialized.
    const __m512i reverse = _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    const __m512d zero = _mm512_setzero_pd();
    const __m256d zero4 = _mm256_setzero_pd();
    __m512d v0 = _mm512_setzero_pd(), v1 = _mm512_setzero_pd();
    int k = 0;
    for (; k + 16 <= N; k += 16) {
        // {w[N-8-k] .. w[N-1-k]} reversed is the mirror of {w[N+k] .. w[N+7+k]}.
        const __m512d b0 = _mm512_mask_permutexvar_pd(zero, 0xFF, reverse, _mm512_loadu_pd(w + N - 8 - k));
        const __m512d b1 = _mm512_mask_permutexvar_pd(zero, 0xFF, reverse, _mm512_loadu_pd(w + N - 16 - k));
        v0 = _mm512_fmadd_pd(_mm512_loadu_pd(taps + k), _mm512_add_pd(_mm512_loadu_pd(w + N + k), b0), v0);
        v1 = _mm512_fmadd_pd(_mm512_loadu_pd(taps + k + 8), _mm512_add_pd(_mm512_loadu_pd(w + N + 8 + k), b1),
                             v1);
    }
    if (k + 8 <= N) {
        const __m512d b0 = _mm512_mask_permutexvar_pd(zero, 0xFF, reverse, _mm512_loadu_pd(w + N - 8 - k));
        v0 = _mm512_fmadd_pd(_mm512_loadu_pd(taps + k), _mm512_add_pd(_mm512_loadu_pd(w + N + k), b0), v0);
        k += 8;
    }
    const __m512d v = _mm512_add_pd(v0, v1);
    __m256d q = _mm256_add_pd(_mm512_mask_extractf64x4_pd(zero4, 0xF, v, 0),
                              _mm512_mask_extractf64x4_pd(zero4, 0xF, v, 1));
    if (k < N) {  // a last group of four pairs
        const __m256d b = _mm256_permute4x64_pd(_mm256_loadu_pd(w + N - 4 - k), 0x1B);
        q = _mm256_fmadd_pd(_mm256_loadu_pd(taps + k), _mm256_add_pd(_mm256_loadu_pd(w + N + k), b), q);
    }
    const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(q), _mm256_extractf128_pd(q, 1));
    return _mm_cvtsd_f64(h) + _mm_cvtsd_f64(_mm_unpackhi_pd(h, h));
}
#else
// Built without the AVX-512 options: the processor check never selects it.
template <int N>
double sum512(const double*, const double*) noexcept {
    return 0.0;
}
#endif

}  // namespace

double symmetricSumAvx512_48(const double* taps, const double* w) noexcept { return sum512<48>(taps, w); }
double symmetricSumAvx512_20(const double* taps, const double* w) noexcept { return sum512<20>(taps, w); }

}  // namespace varnholt::dsp::detail
#endif
