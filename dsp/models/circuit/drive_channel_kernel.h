// One oversampled sample of the drive channel over a lane type (see
// circuit_lanes.h). Coefficients come from a prepared channel; the running
// state is a struct S with the fields named below in lanes (see
// drive_channel_pipeline.h).
#pragma once

#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/jiles_atherton_core_kernel.h"
#include "dsp/models/circuit/multi_topology_drive_channel.h"

// The channel's running state outside the circuit stages: the name the
// kernel uses and where it lives in a MultiTopologyDriveChannel.
#define VURU_DRIVE_CHANNEL_STATE(X)                                                                 \
    X(inputLowpass, inputLowpass.state)                                                             \
    X(postStageLowpass, postStageLowpass.state)                                                     \
    X(preEmphasis, preEmphasis.z)                                                                   \
    X(preEmphasisTriode, preEmphasisTriodeZ)                                                        \
    X(deEmphasis, deEmphasis.z)                                                                     \
    X(deEmphasisTriode, deEmphasisTriodeZ)                                                          \
    X(ultrasonicLift1, ultrasonicLift1.z)                                                           \
    X(ultrasonicLift2, ultrasonicLift2.z)                                                           \
    X(ultrasonicLift3, ultrasonicLift3.z)                                                           \
    X(lowShelf, lowShelf.z)                                                                         \
    X(triodeHpY, triodeHpY)                                                                         \
    X(triodeHpX, triodeHpX)                                                                         \
    X(dcBlockY, dcBlockY)                                                                           \
    X(dcBlockX, dcBlockX)                                                                           \
    X(transformerPre, transformer.preZ)                                                             \
    X(transformerPost, transformer.postZ)                                                           \
    X(coreMagnetization, transformer.core.magnetization)                                            \
    X(coreLastField, transformer.core.lastField)

namespace varnholt::dsp::circuit_kernels {

// The two gains a run derives from the channel and the core field, once
// for all its samples.
struct DriveChannelGains {
    double triodeHighPass;  // the triode path's 45 ms high-pass
    double coreOutput;      // the core's output back to signal level

    static DriveChannelGains of(const MultiTopologyDriveChannel& c, double ironField) noexcept {
        const double tau = 0.045 * c.sampleRate;
        return {tau / (1.0 + tau), c.transformer.outputGain / (ironField > 1.0 ? ironField : 1.0)};
    }
};

template <class T>
VURU_CIRCUIT_INLINE T onePole(const OnePoleTrapezoidalLowpass& f, T& state, T x) noexcept {
    const T v = f.g * (x - state);
    const T y = state + v;
    state = y + v;
    return y;
}

template <class T>
VURU_CIRCUIT_INLINE T section(double b0, double b1, double a1, T& z, T x) noexcept {
    const T y = b0 * x + z;
    z = b1 * x - a1 * y;
    return y;
}

template <class T>
VURU_CIRCUIT_INLINE T section(const FirstOrderSection& f, T& z, T x) noexcept {
    return section(f.b0, f.b1, f.a1, z, x);
}

// The channel in parts around the circuit stage, so the two-lane run can put
// the next sample's stage between the core's slope evaluations; the parts
// touch separate state. driveChannelSample runs them in a row.

// Input filters up to the stage's input (circuits 0 to 2).
template <class T, class S>
VURU_CIRCUIT_INLINE T stageInput(const MultiTopologyDriveChannel& c, S& s, T x) noexcept {
    T u = onePole(c.inputLowpass, s.inputLowpass, lanes::finiteOrZero(x));
    if (c.circuit == 0) {
        u = section(c.preEmphasis, s.preEmphasis, u);
    } else if (c.circuit == 1) {
        u = section(c.preEmphasis, s.preEmphasisTriode, u);
    }
    return u;
}

// From the stage's output to the post-stage low-pass.
template <class T, class S>
VURU_CIRCUIT_INLINE T stageOutput(const MultiTopologyDriveChannel& c, const DriveChannelGains& gains, S& s,
                                  T y) noexcept {
    if (c.circuit != 1) return y;
    const T g = lanes::tanhPade(0.42 * y);
    const T l = 2.05 * g + 0.06 * g * g;
    // The high-pass removes the offset of the squared term.
    const T hp = gains.triodeHighPass * (l + s.triodeHpY - s.triodeHpX);
    s.triodeHpY = lanes::rounded(hp);
    s.triodeHpX = l;
    return 0.45 * hp;
}

// Post-stage low-pass, flux shelf and the core's first slope; ironField
// must be finite.
template <class T, class S>
VURU_CIRCUIT_INLINE void transformerBegin(const MultiTopologyDriveChannel& c, S& s, T d, double ironField,
                                          CoreSample<T>& core) noexcept {
    const FaradayTransformerStage& tr = c.transformer;
    T v = onePole(c.postStageLowpass, s.postStageLowpass, d);
    v = section(tr.preB0, tr.preB1, tr.preA1, s.transformerPre, v);
    core.begin(tr.core, v * ironField, s.coreMagnetization, s.coreLastField);
}

// The core's update, gain normalisation, inverse shelf and the filters
// after it. Leaves the core's output in s.coreOut for the display point.
template <class T, class S>
VURU_CIRCUIT_INLINE T transformerEnd(const MultiTopologyDriveChannel& c, const DriveChannelGains& gains, S& s,
                                     CoreSample<T>& core) noexcept {
    const FaradayTransformerStage& tr = c.transformer;
    const T m = core.end(tr.core, s.coreMagnetization, s.coreLastField);
    s.coreOut = m;
    T v = m * gains.coreOutput;
    v = section(tr.postB0, tr.postB1, tr.postA1, s.transformerPost, v);

    if (c.circuit == 0) {
        v = section(c.deEmphasis, s.deEmphasis, v);
    } else if (c.circuit == 1) {
        v = section(c.deEmphasis, s.deEmphasisTriode, v);
    }

    if (c.sampleRate >= MultiTopologyDriveChannel::kUltrasonicLiftMinRate) {
        v = section(c.ultrasonicLift1, s.ultrasonicLift1, v);
        v = section(c.ultrasonicLift2, s.ultrasonicLift2, v);
        if (c.circuit == 1) v = section(c.ultrasonicLift3, s.ultrasonicLift3, v);
    }

    if (c.circuit != 2) v = section(c.lowShelf, s.lowShelf, v);

    const T y = c.dcBlockR * (v + s.dcBlockY - s.dcBlockX);
    s.dcBlockY = lanes::rounded(y);
    s.dcBlockX = v;
    return y;
}

// One oversampled sample; stage(u) runs the selected circuit's stage.
template <class T, class S, class Stage>
VURU_CIRCUIT_INLINE T driveChannelSample(const MultiTopologyDriveChannel& c, S& s, T x, double ironField,
                                         Stage&& stage) noexcept {
    const DriveChannelGains gains = DriveChannelGains::of(c, ironField);
    T d{};
    if (c.circuit >= 0 && c.circuit <= 2) d = stageOutput(c, gains, s, stage(stageInput(c, s, x)));
    CoreSample<T> core;
    transformerBegin(c, s, d, ironField, core);
    core.second(c.transformer.core, s.coreLastField);
    core.third(c.transformer.core, s.coreLastField);
    return transformerEnd(c, gains, s, core);
}

}  // namespace varnholt::dsp::circuit_kernels
