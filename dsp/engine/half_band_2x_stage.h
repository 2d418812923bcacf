// Linear-phase half-band FIR for one octave of rate change (1x <-> 2x).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/tank/tank_kernel_isa.h"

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

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
// The symmetric inner product four pairs at a time, for processors with AVX2
// and FMA (the fused forms round once, so the last bits differ from the
// baseline form). N must be a multiple of 4.
template <int N>
VURU_CIRCUIT_AVX2_FMA double symmetricSumAvx2(const double* taps, const double* w) noexcept {
    static_assert(N % 4 == 0, "four pairs per step");
    __m256d v0 = _mm256_setzero_pd(), v1 = _mm256_setzero_pd();
    int k = 0;
    for (; k + 8 <= N; k += 8) {
        // {w[N-4-k] .. w[N-1-k]} reversed is the mirror of {w[N+k] .. w[N+3+k]}.
        const __m256d b0 = _mm256_permute4x64_pd(_mm256_loadu_pd(w + N - 4 - k), 0x1B);
        const __m256d b1 = _mm256_permute4x64_pd(_mm256_loadu_pd(w + N - 8 - k), 0x1B);
        v0 = _mm256_fmadd_pd(_mm256_loadu_pd(taps + k), _mm256_add_pd(_mm256_loadu_pd(w + N + k), b0), v0);
        v1 = _mm256_fmadd_pd(_mm256_loadu_pd(taps + k + 4), _mm256_add_pd(_mm256_loadu_pd(w + N + 4 + k), b1),
                             v1);
    }
    if (k < N) {
        const __m256d b0 = _mm256_permute4x64_pd(_mm256_loadu_pd(w + N - 4 - k), 0x1B);
        v0 = _mm256_fmadd_pd(_mm256_loadu_pd(taps + k), _mm256_add_pd(_mm256_loadu_pd(w + N + k), b0), v0);
    }
    const __m256d v = _mm256_add_pd(v0, v1);
    const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(h) + _mm_cvtsd_f64(_mm_unpackhi_pd(h, h));
}

// The same eight pairs at a time where AVX-512 is available (in a file of
// its own, built for AVX-512); defined for the two half lengths in use.
double symmetricSumAvx512_48(const double* taps, const double* w) noexcept;
double symmetricSumAvx512_20(const double* taps, const double* w) noexcept;

template <int N>
double symmetricSumAvx512(const double* taps, const double* w) noexcept {
    static_assert(N == 48 || N == 20, "built for the two half lengths in use");
    return N == 48 ? symmetricSumAvx512_48(taps, w) : symmetricSumAvx512_20(taps, w);
}

// Checked once: the processor and the operating system support AVX-512.
inline bool halfBandAvx512Available() noexcept {
    static const bool available = cpuSupportsAvx512();
    return available;
}
#endif

}  // namespace detail

// Half length N: N non-zero odd taps per side, 4N - 1 taps in all. Every
// history is stored twice (index i and i + 2N) so each inner product reads one
// contiguous window; write indices count down and wrap from 0 to 2N - 1.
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
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
        (void)detail::halfBandAvx512Available();  // the check runs here, not on the audio thread
#endif
    }

    void reset() noexcept {
        upHistory.fill(0.0);
        firstHistory.fill(0.0);
        secondHistory.fill(0.0);
        upIndex = 0;
        downIndex = 0;
    }

    // One input sample in, two output samples out in time order. Delay N - 0.5 input samples.
    void upsample(double x, double& first, double& second) noexcept {
        write(upHistory, upIndex, x);
        const double* w = upHistory.data() + upIndex;
        first = 2.0 * symmetricSum(w);
        second = w[N - 1];
        advance(upIndex);
    }

    // Centre tap on the second stream. Delay N - 0.5 output samples.
    double downsampleEven(double first, double second) noexcept {
        write(firstHistory, downIndex, first);
        write(secondHistory, downIndex, second);
        const double y = 0.5 * secondHistory[static_cast<size_t>(downIndex + N)] +
                         symmetricSum(firstHistory.data() + downIndex);
        advance(downIndex);
        return y;
    }

    // Centre tap on the first stream. Delay N - 1 output samples.
    double downsampleOdd(double first, double second) noexcept {
        write(firstHistory, downIndex, first);
        write(secondHistory, downIndex, second);
        const double y = 0.5 * firstHistory[static_cast<size_t>(downIndex + N - 1)] +
                         symmetricSum(secondHistory.data() + downIndex);
        advance(downIndex);
        return y;
    }

    std::array<double, N> taps{};
    std::array<double, 2 * kHistory> upHistory{};
    std::array<double, 2 * kHistory> firstHistory{};
    std::array<double, 2 * kHistory> secondHistory{};
    int32_t upIndex = 0;
    int32_t downIndex = 0;

private:
    // w[j] holds the sample j steps in the past: one multiply per symmetric
    // pair, several partial sums so the adds do not form one long chain.
    double symmetricSum(const double* w) const noexcept {
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
        if constexpr (N == 48 || N == 20) {
            if (circuit_isa::useAvx2Fma())
                return detail::halfBandAvx512Available() ? detail::symmetricSumAvx512<N>(taps.data(), w)
                                                         : detail::symmetricSumAvx2<N>(taps.data(), w);
        } else if constexpr (N % 4 == 0) {
            if (circuit_isa::useAvx2Fma()) return detail::symmetricSumAvx2<N>(taps.data(), w);
        }
#endif
        int k = 0;
        double acc = 0.0;
#if defined(__SSE2__)
        __m128d v0 = _mm_setzero_pd(), v1 = _mm_setzero_pd();
        for (; k + 4 <= N; k += 4) {
            // {w[N-2-k], w[N-1-k]} swapped gives the mirror of {w[N+k], w[N+1+k]}.
            const __m128d b0 = _mm_loadu_pd(w + N - 2 - k);
            const __m128d b1 = _mm_loadu_pd(w + N - 4 - k);
            const __m128d p0 = _mm_add_pd(_mm_loadu_pd(w + N + k), _mm_shuffle_pd(b0, b0, 1));
            const __m128d p1 = _mm_add_pd(_mm_loadu_pd(w + N + 2 + k), _mm_shuffle_pd(b1, b1, 1));
            v0 = _mm_add_pd(v0, _mm_mul_pd(_mm_loadu_pd(taps.data() + k), p0));
            v1 = _mm_add_pd(v1, _mm_mul_pd(_mm_loadu_pd(taps.data() + k + 2), p1));
        }
        const __m128d v = _mm_add_pd(v0, v1);
        acc = _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
#else
        double acc1 = 0.0, acc2 = 0.0, acc3 = 0.0;
        for (; k + 4 <= N; k += 4) {
            acc += taps[k] * (w[N - 1 - k] + w[N + k]);
            acc1 += taps[k + 1] * (w[N - 2 - k] + w[N + 1 + k]);
            acc2 += taps[k + 2] * (w[N - 3 - k] + w[N + 2 + k]);
            acc3 += taps[k + 3] * (w[N - 4 - k] + w[N + 3 + k]);
        }
        acc = (acc + acc1) + (acc2 + acc3);
#endif
        for (; k < N; ++k) acc += taps[k] * (w[N - 1 - k] + w[N + k]);
        return acc;
    }

    static void write(std::array<double, 2 * kHistory>& h, int32_t index, double x) noexcept {
        h[static_cast<size_t>(index)] = x;
        h[static_cast<size_t>(index + kHistory)] = x;
    }

    static void advance(int32_t& index) noexcept { index = index == 0 ? kHistory - 1 : index - 1; }
};

}  // namespace varnholt::dsp
