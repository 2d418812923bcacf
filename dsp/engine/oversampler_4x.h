// Linear-phase 4x / 2x oversampler around a caller's per-sample function.
#pragma once

#include "dsp/engine/half_band_2x_stage.h"
#include "dsp/engine/paired_store.h"

namespace varnholt::dsp {

class Oversampler4x {
public:
    static constexpr int kLatency4x = 114;  // 47.5 + 9.75 + 9.75 + 47 host samples
    static constexpr int kLatency2x = 95;   // 47.5 + 47.5

    Oversampler4x() noexcept : outer(13.4), inner(12.6) {}

    void reset() noexcept {
        outer.reset();
        inner.reset();
    }

    // f is called four times per input sample, in time order.
    template <class F>
    double process(double x, F&& f) noexcept(noexcept(f(0.0))) {
        double a = 0.0, b = 0.0;
        outer.upsample(x, a, b);
        const double ra = innerPass(a, f);
        const double rb = innerPass(b, f);
        return outer.downsampleOdd(ra, rb);
    }

    // f is called twice per input sample, in time order.
    template <class F>
    double process2x(double x, F&& f) noexcept(noexcept(f(0.0))) {
        double a = 0.0, b = 0.0;
        outer.upsample(x, a, b);
        const double fa = f(a);
        const double fb = f(b);
        return outer.downsampleEven(fa, fb);
    }

    // process() split at f, for callers that run the oversampled samples
    // themselves (both channels at once). The up and down filters keep
    // separate memories, so upsampling all four first changes nothing.
    void upsample4(double x, double* u) noexcept {
        double a = 0.0, b = 0.0, u0 = 0.0, u1 = 0.0, u2 = 0.0, u3 = 0.0;
        outer.upsample(x, a, b);
        inner.upsample(a, u0, u1);
        inner.upsample(b, u2, u3);
        storePair(u, u0, u1);
        storePair(u + 2, u2, u3);
    }

    double downsample4(const double* y) noexcept {
        const double ra = inner.downsampleEven(y[0], y[1]);
        const double rb = inner.downsampleEven(y[2], y[3]);
        return outer.downsampleOdd(ra, rb);
    }

    // process2x() split at f.
    void upsample2(double x, double* u) noexcept {
        double a = 0.0, b = 0.0;
        outer.upsample(x, a, b);
        storePair(u, a, b);
    }
    double downsample2(const double* y) noexcept { return outer.downsampleEven(y[0], y[1]); }

    HalfBand2xStage<48> outer;  // 1x <-> 2x
    HalfBand2xStage<20> inner;  // 2x <-> 4x

private:
    template <class F>
    double innerPass(double x, F& f) {
        double u1 = 0.0, u2 = 0.0;
        inner.upsample(x, u1, u2);
        const double f1 = f(u1);
        const double f2 = f(u2);
        return inner.downsampleEven(f1, f2);
    }
};

}  // namespace varnholt::dsp
