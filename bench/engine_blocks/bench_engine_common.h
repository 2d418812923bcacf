// Shared input and per-sample counter for the engine block benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace bench {

constexpr int kBlock = 512;

// A 48 kHz mix of a 220 Hz tone and a little 5 kHz, loud enough to drive a clipper.
inline std::vector<double> testSignal() {
    std::vector<double> x(kBlock);
    for (int i = 0; i < kBlock; ++i)
        x[static_cast<size_t>(i)] = 0.9 * std::sin(2.0 * 3.14159265358979 * 220.0 * i / 48000.0) +
                                    0.2 * std::sin(2.0 * 3.14159265358979 * 5000.0 * i / 48000.0);
    return x;
}

// Reported as seconds per host sample (shown as ns).
inline void perSample(benchmark::State& state) {
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(kBlock), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace bench
