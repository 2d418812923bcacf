// Polyphase IIR half-band stage: two chains of first-order allpass sections.
#pragma once

#include <array>

#include "dsp/models/circuit/circuit_lanes.h"

namespace varnholt::dsp {

namespace detail {

inline constexpr double kIirHalfband12A[6] = {0.036681502163648017, 0.27463175937945444,
                                              0.5610989697879195,   0.769741833863227,
                                              0.8922608180038789,   0.9620945483780841};
inline constexpr double kIirHalfband12B[6] = {0.13654762463195794, 0.4231386174365671,
                                              0.6775400499741618,  0.8398896248496389,
                                              0.9315419599631839,  0.9878163707328959};
inline constexpr double kIirHalfband6A[3] = {0.07711507983241622, 0.4599545198946583,
                                             0.8590884948242539};
inline constexpr double kIirHalfband6B[3] = {0.24517915684229605, 0.6725402137122585,
                                             0.9666563224810412};

}  // namespace detail

// NumCoefficients is 12 (the steep 1x <-> 2x set) or 6 (the 2x <-> 4x set,
// also the tone filter's 2x stage). Upsampler and downsampler share
// coefficients but keep separate states.
template <int NumCoefficients>
class IirHalfbandStage {
    static_assert(NumCoefficients == 12 || NumCoefficients == 6,
                  "only the 12- and 6-coefficient sets exist");

public:
    static constexpr int kPerChain = NumCoefficients / 2;

    IirHalfbandStage() noexcept {
        for (int i = 0; i < kPerChain; ++i) {
            coeffA[i] = NumCoefficients == 12 ? detail::kIirHalfband12A[i] : detail::kIirHalfband6A[i];
            coeffB[i] = NumCoefficients == 12 ? detail::kIirHalfband12B[i] : detail::kIirHalfband6B[i];
        }
    }

    void reset() noexcept {
        upA.fill(0.0);
        upB.fill(0.0);
        downA.fill(0.0);
        downB.fill(0.0);
    }

    // Both chains see the same input; the pair is in time order.
    void upsample(double x, double& first, double& second) noexcept {
        first = runChain(coeffA, upA, x);
        second = runChain(coeffB, upB, x);
    }

    double downsample(double first, double second) noexcept {
        return 0.5 * (runChain(coeffA, downA, second) + runChain(coeffB, downB, first));
    }

    // upsample() and downsample() of two stages (left and right) in one
    // register; each lane runs its stage's operations in the same order, so
    // the results are those of two separate calls bit for bit.
    static void upsamplePair(IirHalfbandStage& l, IirHalfbandStage& r, lanes::Pair x, lanes::Pair& first,
                             lanes::Pair& second) noexcept {
        first = runChainPair(l.coeffA, r.coeffA, l.upA, r.upA, x);
        second = runChainPair(l.coeffB, r.coeffB, l.upB, r.upB, x);
    }

    static lanes::Pair downsamplePair(IirHalfbandStage& l, IirHalfbandStage& r, lanes::Pair first,
                                      lanes::Pair second) noexcept {
        return 0.5 * (runChainPair(l.coeffA, r.coeffA, l.downA, r.downA, second) +
                      runChainPair(l.coeffB, r.coeffB, l.downB, r.downB, first));
    }

    std::array<double, kPerChain> coeffA{};
    std::array<double, kPerChain> coeffB{};
    std::array<double, kPerChain> upA{};
    std::array<double, kPerChain> upB{};
    std::array<double, kPerChain> downA{};
    std::array<double, kPerChain> downB{};

private:
    static double runChain(const std::array<double, kPerChain>& c, std::array<double, kPerChain>& s,
                           double x) noexcept {
        for (int i = 0; i < kPerChain; ++i) {
            const double y = c[i] * x + s[i];
            s[i] = x - c[i] * y;
            x = y;
        }
        return x;
    }

    using Chain = std::array<double, kPerChain>;
    static lanes::Pair runChainPair(const Chain& cl, const Chain& cr, Chain& sl, Chain& sr,
                                    lanes::Pair x) noexcept {
        for (int i = 0; i < kPerChain; ++i) {
            const lanes::Pair c = {cl[i], cr[i]};
            const lanes::Pair y = c * x + lanes::Pair{sl[i], sr[i]};
            const lanes::Pair s = x - c * y;
            sl[i] = s[0];
            sr[i] = s[1];
            x = y;
        }
        return x;
    }
};

}  // namespace varnholt::dsp
