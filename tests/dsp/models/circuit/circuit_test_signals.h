// Signal helpers shared by the circuit-model tests.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace varnholt::dsp::test {

inline double sineAt(double amplitude, double hz, double rate, long n) {
    return amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate);
}

struct PeakPair {
    double positive = -1e300;
    double negative = 1e300;
    double amplitude() const { return 0.5 * (positive - negative); }
};

// Runs `process` on a sine for `seconds`, keeping the output peaks of the
// second half (after the coupling filters have settled).
template <typename Process>
PeakPair sinePeaks(Process&& process, double amplitude, double hz, double rate, double seconds) {
    const long n = static_cast<long>(seconds * rate);
    PeakPair p;
    for (long i = 0; i < n; ++i) {
        const double y = process(sineAt(amplitude, hz, rate, i));
        if (i >= n / 2) {
            p.positive = y > p.positive ? y : p.positive;
            p.negative = y < p.negative ? y : p.negative;
        }
    }
    return p;
}

// Short runs under CI, longer ones on demand.
inline bool runningInCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace varnholt::dsp::test
