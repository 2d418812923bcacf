// Linear-phase half-band FIR for one octave of rate change (1x <-> 2x).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/models/circuit/circuit_kernel_isa.h"

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace varnholt::dsp {

namespace detail {

// Modified Bessel function of the first kind, order 0, by its power series.
inline double bessel_i0(double x) noexcept {
    const double q = 0.25 * x * x;
    double term = 1.0;
    double sum = 1.0;
    for (int j = 1; j <= 28; ++j) {
        term *= q / (static_cast<double>(j) * static_cast<double>(j));
        sum += term;
        if (term < 1e-16 * sum) break;
    }
    return sum;
}

}  // namespace detail

// Half length N: N non-zero odd taps per side, 4N - 1 taps in all. Every
// history is stored twice (index i and i + 2N) so each inner product reads one
// contiguous window; write indices count down and wrap from 0 to 2N - 1.
// The inner products run in four lanes with fused multiply-adds where the
// circuit kernels do (these filters wrap the drive), else in two; the forms
// agree to rounding.
template <int N>
class HalfBand2xStage {
    static_assert(N > 0, "half length must be positive");

public:
    static constexpr int kHalfLength = N;
    static constexpr int kHistory = 2 * N;

    explicit HalfBand2xStage(double beta) noexcept {
        constexpr double kPi = 3.14159265358979323846;
        const double i0Beta = detail::bessel_i0(beta);
        double sum = 0.0;
        for (int k = 0; k < N; ++k) {
            const double b = 2.0 * k + 1.0;
            const double sinc = std::sin(b * kPi * 0.5) / (b * kPi);
            const double r = b / (2.0 * N);
            const double arg = 1.0 - r * r;
            const double w = detail::bessel_i0(beta * std::sqrt(arg > 0.0 ? arg : 0.0)) / i0Beta;
            taps[k] = sinc * w;
            sum += taps[k];
        }
        const double scale = 0.25 / sum;
        for (double& t : taps) t *= scale;
    }

    void reset() noexcept {
        upHistory.fill(0.0);
        firstHistory.fill(0.0);
        secondHistory.fill(0.0);
        upIndex = 0;
        downIndex = 0;
    }

    // One input sample in, two output samples out in time order. Delay N - 0.5 input samples.
    // The newest sample's term is added last, from the register: the sum over
    // the older samples does not wait on it, and no load reads the fresh store.
    void upsample(double x, double& first, double& second) noexcept {
        const double* w = upHistory.data() + upIndex;
        const double older = olderSumOf(w);
        const double oldest = w[2 * N - 1];
        second = N == 1 ? x : w[N - 1];
        write(upHistory, upIndex, x);
        advance(upIndex);
        // Doubling is exact, so this is 2 (older + newest term) to the bit.
        first = 2.0 * older + (2.0 * taps[N - 1]) * (x + oldest);
    }

    // Centre tap on the second stream. Delay N - 0.5 output samples.
    double downsampleEven(double first, double second) noexcept {
        const double* w = firstHistory.data() + downIndex;
        const double older = 0.5 * secondHistory[static_cast<size_t>(downIndex + N)] + olderSumOf(w);
        const double oldest = w[2 * N - 1];
        write(firstHistory, downIndex, first);
        write(secondHistory, downIndex, second);
        advance(downIndex);
        return older + taps[N - 1] * (first + oldest);
    }

    // Centre tap on the first stream. Delay N - 1 output samples.
    double downsampleOdd(double first, double second) noexcept {
        const double* w = secondHistory.data() + downIndex;
        const double centre = N == 1 ? first : firstHistory[static_cast<size_t>(downIndex + N - 1)];
        const double older = 0.5 * centre + olderSumOf(w);
        const double oldest = w[2 * N - 1];
        write(firstHistory, downIndex, first);
        write(secondHistory, downIndex, second);
        advance(downIndex);
        return older + taps[N - 1] * (second + oldest);
    }

    std::array<double, N> taps{};
    std::array<double, 2 * kHistory> upHistory{};
    std::array<double, 2 * kHistory> firstHistory{};
    std::array<double, 2 * kHistory> secondHistory{};
    int32_t upIndex = 0;
    int32_t downIndex = 0;

private:
    // w[j] holds the sample j steps in the past once the newest is written
    // to w[0]; this is the symmetric sum without the pair of w[0] (tap N - 1),
    // read before that write. One multiply per symmetric pair, several
    // partial sums so the adds do not form one long chain.
    double olderSumOf(const double* w) const noexcept {
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
        if (circuit_isa::useAvx2Fma()) return olderSumAvx2(w);
#endif
        return olderSum(w);
    }

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
    VURU_CIRCUIT_AVX2_FMA double olderSumAvx2(const double* w) const noexcept {
        constexpr int kPairs = N - 1;
        int k = 0;
        __m256d v0 = _mm256_setzero_pd(), v1 = _mm256_setzero_pd();
        // {w[N-4-k] .. w[N-1-k]} reversed is the mirror of {w[N+k] .. w[N+3+k]}.
        for (; k + 8 <= kPairs; k += 8) {
            const __m256d b0 = _mm256_permute4x64_pd(_mm256_loadu_pd(w + N - 4 - k), 0x1B);
            const __m256d b1 = _mm256_permute4x64_pd(_mm256_loadu_pd(w + N - 8 - k), 0x1B);
            const __m256d p0 = _mm256_add_pd(_mm256_loadu_pd(w + N + k), b0);
            const __m256d p1 = _mm256_add_pd(_mm256_loadu_pd(w + N + 4 + k), b1);
            v0 = _mm256_fmadd_pd(_mm256_loadu_pd(taps.data() + k), p0, v0);
            v1 = _mm256_fmadd_pd(_mm256_loadu_pd(taps.data() + k + 4), p1, v1);
        }
        if (k + 4 <= kPairs) {
            const __m256d b0 = _mm256_permute4x64_pd(_mm256_loadu_pd(w + N - 4 - k), 0x1B);
            const __m256d p0 = _mm256_add_pd(_mm256_loadu_pd(w + N + k), b0);
            v0 = _mm256_fmadd_pd(_mm256_loadu_pd(taps.data() + k), p0, v0);
            k += 4;
        }
        const __m256d v4 = _mm256_add_pd(v0, v1);
        __m128d v = _mm_add_pd(_mm256_castpd256_pd128(v4), _mm256_extractf128_pd(v4, 1));
        if (k + 2 <= kPairs) {
            const __m128d b0 = _mm_loadu_pd(w + N - 2 - k);
            const __m128d p0 = _mm_add_pd(_mm_loadu_pd(w + N + k), _mm_shuffle_pd(b0, b0, 1));
            v = _mm_fmadd_pd(_mm_loadu_pd(taps.data() + k), p0, v);
            k += 2;
        }
        __m128d acc = _mm_add_sd(v, _mm_unpackhi_pd(v, v));
        for (; k < kPairs; ++k)
            acc = _mm_fmadd_sd(_mm_set_sd(taps[k]), _mm_set_sd(w[N - 1 - k] + w[N + k]), acc);
        return _mm_cvtsd_f64(acc);
    }
#endif

    double olderSum(const double* w) const noexcept {
        constexpr int kPairs = N - 1;
        int k = 0;
        double acc = 0.0;
#if defined(__SSE2__)
        __m128d v0 = _mm_setzero_pd(), v1 = _mm_setzero_pd();
        for (; k + 4 <= kPairs; k += 4) {
            // {w[N-2-k], w[N-1-k]} swapped gives the mirror of {w[N+k], w[N+1+k]}.
            const __m128d b0 = _mm_loadu_pd(w + N - 2 - k);
            const __m128d b1 = _mm_loadu_pd(w + N - 4 - k);
            const __m128d p0 = _mm_add_pd(_mm_loadu_pd(w + N + k), _mm_shuffle_pd(b0, b0, 1));
            const __m128d p1 = _mm_add_pd(_mm_loadu_pd(w + N + 2 + k), _mm_shuffle_pd(b1, b1, 1));
            v0 = _mm_add_pd(v0, _mm_mul_pd(_mm_loadu_pd(taps.data() + k), p0));
            v1 = _mm_add_pd(v1, _mm_mul_pd(_mm_loadu_pd(taps.data() + k + 2), p1));
        }
        if (k + 2 <= kPairs) {
            const __m128d b0 = _mm_loadu_pd(w + N - 2 - k);
            const __m128d p0 = _mm_add_pd(_mm_loadu_pd(w + N + k), _mm_shuffle_pd(b0, b0, 1));
            v0 = _mm_add_pd(v0, _mm_mul_pd(_mm_loadu_pd(taps.data() + k), p0));
            k += 2;
        }
        const __m128d v = _mm_add_pd(v0, v1);
        acc = _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
#else
        double acc1 = 0.0, acc2 = 0.0, acc3 = 0.0;
        for (; k + 4 <= kPairs; k += 4) {
            acc += taps[k] * (w[N - 1 - k] + w[N + k]);
            acc1 += taps[k + 1] * (w[N - 2 - k] + w[N + 1 + k]);
            acc2 += taps[k + 2] * (w[N - 3 - k] + w[N + 2 + k]);
            acc3 += taps[k + 3] * (w[N - 4 - k] + w[N + 3 + k]);
        }
        acc = (acc + acc1) + (acc2 + acc3);
#endif
        for (; k < kPairs; ++k) acc += taps[k] * (w[N - 1 - k] + w[N + k]);
        return acc;
    }

    static void write(std::array<double, 2 * kHistory>& h, int32_t index, double x) noexcept {
        h[static_cast<size_t>(index)] = x;
        h[static_cast<size_t>(index + kHistory)] = x;
    }

    static void advance(int32_t& index) noexcept { index = index == 0 ? kHistory - 1 : index - 1; }
};

}  // namespace varnholt::dsp
