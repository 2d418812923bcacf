// Minimum-phase 4x / 2x oversampler: IIR half-bands, no look-ahead.
#pragma once

#include "dsp/engine/iir_halfband_stage.h"
#include "dsp/engine/paired_store.h"

namespace varnholt::dsp {

class ZeroLatencyOversampler4x {
public:
    void reset() noexcept {
        outer.reset();
        inner.reset();
    }

    // f is called four times per input sample, in time order.
    template <class F>
    double process(double x, F&& f) noexcept(noexcept(f(0.0))) {
        double p = 0.0, q = 0.0;
        outer.upsample(x, p, q);
        const double rp = innerPass(p, f);
        const double rq = innerPass(q, f);
        return outer.downsample(rp, rq);
    }

    // f is called twice per input sample, in time order.
    template <class F>
    double process2x(double x, F&& f) noexcept(noexcept(f(0.0))) {
        double p = 0.0, q = 0.0;
        outer.upsample(x, p, q);
        const double fp = f(p);
        const double fq = f(q);
        return outer.downsample(fp, fq);
    }

    // The same filters with nothing in between, to give the dry signal the wet phase.
    double processPhaseAlign4x(double x) noexcept { return process(x, identity); }
    double processPhaseAlign2x(double x) noexcept { return process2x(x, identity); }

    // process() split at f, for callers that run the oversampled samples
    // themselves (both channels at once). The up and down chains keep
    // separate memories, so upsampling all four first changes nothing.
    void upsample4(double x, double* u) noexcept {
        double p = 0.0, q = 0.0, u0 = 0.0, u1 = 0.0, u2 = 0.0, u3 = 0.0;
        outer.upsample(x, p, q);
        inner.upsample(p, u0, u1);
        inner.upsample(q, u2, u3);
        storePair(u, u0, u1);
        storePair(u + 2, u2, u3);
    }

    double downsample4(const double* y) noexcept {
        const double rp = inner.downsample(y[0], y[1]);
        const double rq = inner.downsample(y[2], y[3]);
        return outer.downsample(rp, rq);
    }

    // process2x() split at f.
    void upsample2(double x, double* u) noexcept {
        double p = 0.0, q = 0.0;
        outer.upsample(x, p, q);
        storePair(u, p, q);
    }
    double downsample2(const double* y) noexcept { return outer.downsample(y[0], y[1]); }

    // The split forms and the phase alignment of two oversamplers (left and
    // right) in one register: each lane runs its own oversampler's operations
    // in the same order, so the results are those of separate calls bit for bit.
    static void upsample4Pair(ZeroLatencyOversampler4x& l, ZeroLatencyOversampler4x& r, lanes::Pair x,
                              lanes::Pair* u) noexcept {
        lanes::Pair p, q;
        IirHalfbandStage<12>::upsamplePair(l.outer, r.outer, x, p, q);
        IirHalfbandStage<6>::upsamplePair(l.inner, r.inner, p, u[0], u[1]);
        IirHalfbandStage<6>::upsamplePair(l.inner, r.inner, q, u[2], u[3]);
    }

    static lanes::Pair downsample4Pair(ZeroLatencyOversampler4x& l, ZeroLatencyOversampler4x& r,
                                       const lanes::Pair* y) noexcept {
        const lanes::Pair rp = IirHalfbandStage<6>::downsamplePair(l.inner, r.inner, y[0], y[1]);
        const lanes::Pair rq = IirHalfbandStage<6>::downsamplePair(l.inner, r.inner, y[2], y[3]);
        return IirHalfbandStage<12>::downsamplePair(l.outer, r.outer, rp, rq);
    }

    static void upsample2Pair(ZeroLatencyOversampler4x& l, ZeroLatencyOversampler4x& r, lanes::Pair x,
                              lanes::Pair* u) noexcept {
        IirHalfbandStage<12>::upsamplePair(l.outer, r.outer, x, u[0], u[1]);
    }

    static lanes::Pair downsample2Pair(ZeroLatencyOversampler4x& l, ZeroLatencyOversampler4x& r,
                                       const lanes::Pair* y) noexcept {
        return IirHalfbandStage<12>::downsamplePair(l.outer, r.outer, y[0], y[1]);
    }

    static lanes::Pair phaseAlign4xPair(ZeroLatencyOversampler4x& l, ZeroLatencyOversampler4x& r,
                                        lanes::Pair x) noexcept {
        lanes::Pair u[4];
        upsample4Pair(l, r, x, u);
        return downsample4Pair(l, r, u);
    }

    static lanes::Pair phaseAlign2xPair(ZeroLatencyOversampler4x& l, ZeroLatencyOversampler4x& r,
                                        lanes::Pair x) noexcept {
        lanes::Pair u[2];
        upsample2Pair(l, r, x, u);
        return downsample2Pair(l, r, u);
    }

    IirHalfbandStage<12> outer;  // 1x <-> 2x
    IirHalfbandStage<6> inner;   // 2x <-> 4x

private:
    static double identity(double v) noexcept { return v; }

    template <class F>
    double innerPass(double x, F& f) {
        double u1 = 0.0, u2 = 0.0;
        inner.upsample(x, u1, u2);
        const double f1 = f(u1);
        const double f2 = f(u2);
        return inner.downsample(f1, f2);
    }
};

}  // namespace varnholt::dsp
