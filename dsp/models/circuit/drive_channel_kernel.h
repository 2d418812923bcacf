// One oversampled sample of the drive channel over a lane type (see
// circuit_lanes.h). Coefficients come from a prepared channel; the running
// state is a struct S with the fields named below, holding references into
// one channel (a single run) or lane values of both channels (the pair run).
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

// That state as references into one channel.
struct DriveChannelRefs {
#define VURU_DRIVE_FIELD(name, member) double& name;
    VURU_DRIVE_CHANNEL_STATE(VURU_DRIVE_FIELD)
#undef VURU_DRIVE_FIELD
    double coreOut = 0.0;

    static DriveChannelRefs of(MultiTopologyDriveChannel& c) noexcept {
#define VURU_DRIVE_FIELD(name, member) c.member,
        return {VURU_DRIVE_CHANNEL_STATE(VURU_DRIVE_FIELD) 0.0};
#undef VURU_DRIVE_FIELD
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

// The channel's filters, transformer and core around the circuit stage;
// stage(u) runs the selected circuit's stage on its input. ironField must be
// finite. Leaves the core's output in s.coreOut for the display point.
template <class T, class S, class Stage>
VURU_CIRCUIT_INLINE T driveChannelSample(const MultiTopologyDriveChannel& c, S& s, T x, double ironField,
                                         Stage&& stage) noexcept {
    x = lanes::finiteOrZero(x);
    T d{};
    switch (c.circuit) {
        case 0: {
            T u = onePole(c.inputLowpass, s.inputLowpass, x);
            u = section(c.preEmphasis, s.preEmphasis, u);
            d = stage(u);
            break;
        }
        case 1: {
            T u = onePole(c.inputLowpass, s.inputLowpass, x);
            u = section(c.preEmphasis, s.preEmphasisTriode, u);
            const T g = lanes::tanhPade(0.42 * stage(u));
            const T l = 2.05 * g + 0.06 * g * g;
            // 45 ms high-pass removes the offset of the squared term.
            const double tau = 0.045 * c.sampleRate;
            const double k = tau / (1.0 + tau);
            const T hp = k * (l + s.triodeHpY - s.triodeHpX);
            s.triodeHpY = hp;
            s.triodeHpX = l;
            d = 0.45 * hp;
            break;
        }
        case 2:
            d = stage(onePole(c.inputLowpass, s.inputLowpass, x));
            break;
        default:
            break;
    }

    T v = onePole(c.postStageLowpass, s.postStageLowpass, d);
    // Shelf, core driven at v * ironField, gain normalisation, inverse shelf.
    const FaradayTransformerStage& tr = c.transformer;
    v = section(tr.preB0, tr.preB1, tr.preA1, s.transformerPre, v);
    const T m = coreStep(tr.core, v * ironField, s.coreMagnetization, s.coreLastField);
    s.coreOut = m;
    v = m * (tr.outputGain / (ironField > 1.0 ? ironField : 1.0));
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
    s.dcBlockY = y;
    s.dcBlockX = v;
    return y;
}

}  // namespace varnholt::dsp::circuit_kernels
