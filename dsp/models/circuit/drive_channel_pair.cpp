#include "dsp/models/circuit/drive_channel_pair.h"

#include <cmath>

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/diode_bridge_stage_1975_kernel.h"
#include "dsp/models/circuit/drive_channel_kernel.h"
#include "dsp/models/circuit/pentode_stage_ef86_kernel.h"
#include "dsp/models/circuit/tube_stage_12ax7_kernel.h"

namespace varnholt::dsp {

namespace {

using lanes::Pair;

// Both channels' running state, left in lane 0 and right in lane 1.
struct DriveChannelLanes {
#define VURU_DRIVE_FIELD(name, member) Pair name;
    VURU_DRIVE_CHANNEL_STATE(VURU_DRIVE_FIELD)
#undef VURU_DRIVE_FIELD
    Pair coreOut{};

    void load(const MultiTopologyDriveChannel& l, const MultiTopologyDriveChannel& r) noexcept {
#define VURU_DRIVE_FIELD(name, member) name = Pair{l.member, r.member};
        VURU_DRIVE_CHANNEL_STATE(VURU_DRIVE_FIELD)
#undef VURU_DRIVE_FIELD
    }

    void store(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r) const noexcept {
#define VURU_DRIVE_FIELD(name, member) \
    l.member = name[0];                \
    r.member = name[1];
        VURU_DRIVE_CHANNEL_STATE(VURU_DRIVE_FIELD)
#undef VURU_DRIVE_FIELD
        circuit_kernels::setDisplayPoint(l.transformer.core, coreOut[0]);
        circuit_kernels::setDisplayPoint(r.transformer.core, coreOut[1]);
    }
};

// Loads a field of two stages into lanes and stores it back.
#define VURU_LANES_LOAD(name) name = lanes::join(l.name, r.name);
#define VURU_LANES_STORE(name) \
    l.name = lanes::lane(name, 0); \
    r.name = lanes::lane(name, 1);

struct TriodeLanes {
#define VURU_LANES_FIELD(name) Pair name;
    VURU_TRIODE_STATE(VURU_LANES_FIELD)
#undef VURU_LANES_FIELD
    Pair predictorInverse[9];
    lanes::PairMask predictorReady;

    void load(const TubeStage12AX7& l, const TubeStage12AX7& r) noexcept {
        VURU_TRIODE_STATE(VURU_LANES_LOAD)
        VURU_LANES_LOAD(predictorReady)
        for (int k = 0; k < 9; ++k) VURU_LANES_LOAD(predictorInverse[k])
    }

    void store(TubeStage12AX7& l, TubeStage12AX7& r) const noexcept {
        VURU_TRIODE_STATE(VURU_LANES_STORE)
        VURU_LANES_STORE(predictorReady)
        for (int k = 0; k < 9; ++k) {
            VURU_LANES_STORE(predictorInverse[k])
        }
    }
};

struct PentodeLanes {
#define VURU_LANES_FIELD(name) Pair name;
    VURU_PENTODE_STATE(VURU_LANES_FIELD)
#undef VURU_LANES_FIELD
    Pair predictorInverse[9];
    Pair predictorGridSlope[3];
    lanes::PairMask predictorReady;

    void load(const PentodeStageEF86& l, const PentodeStageEF86& r) noexcept {
        VURU_PENTODE_STATE(VURU_LANES_LOAD)
        VURU_LANES_LOAD(predictorReady)
        for (int k = 0; k < 9; ++k) VURU_LANES_LOAD(predictorInverse[k])
        for (int k = 0; k < 3; ++k) VURU_LANES_LOAD(predictorGridSlope[k])
    }

    void store(PentodeStageEF86& l, PentodeStageEF86& r) const noexcept {
        VURU_PENTODE_STATE(VURU_LANES_STORE)
        VURU_LANES_STORE(predictorReady)
        for (int k = 0; k < 9; ++k) {
            VURU_LANES_STORE(predictorInverse[k])
        }
        for (int k = 0; k < 3; ++k) {
            VURU_LANES_STORE(predictorGridSlope[k])
        }
    }
};

struct DiodeBridgeLanes {
#define VURU_LANES_FIELD(name) Pair name;
    VURU_DIODE_BRIDGE_STATE(VURU_LANES_FIELD)
#undef VURU_LANES_FIELD

    void load(const DiodeBridgeStage1975& l, const DiodeBridgeStage1975& r) noexcept {
        VURU_DIODE_BRIDGE_STATE(VURU_LANES_LOAD)
    }

    void store(DiodeBridgeStage1975& l, DiodeBridgeStage1975& r) const noexcept {
        VURU_DIODE_BRIDGE_STATE(VURU_LANES_STORE)
    }
};

VURU_CIRCUIT_INLINE void pairKernel(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r, const double* xL,
                                    const double* xR, double* yL, double* yR, int n, double ironField) noexcept {
    DriveChannelLanes s;
    s.load(l, r);
    auto run = [&](auto&& stage) {
        for (int i = 0; i < n; ++i) {
            const Pair y = circuit_kernels::driveChannelSample(l, s, Pair{xL[i], xR[i]}, ironField, stage);
            yL[i] = y[0];
            yR[i] = y[1];
        }
    };
    switch (l.circuit) {
        case 0: {
            PentodeLanes p;
            p.load(l.pentode, r.pentode);
            run([&l, &p](Pair u) { return circuit_kernels::pentodeProcess(l.pentode, p, u); });
            p.store(l.pentode, r.pentode);
            break;
        }
        case 1: {
            TriodeLanes t;
            t.load(l.triode, r.triode);
            run([&l, &t](Pair u) { return circuit_kernels::triodeProcess(l.triode, t, u); });
            t.store(l.triode, r.triode);
            break;
        }
        case 2: {
            DiodeBridgeLanes d;
            d.load(l.diodeBridge, r.diodeBridge);
            const double fs = l.diodeBridge.sampleRate;
            run([fs, &d](Pair u) { return circuit_kernels::diodeBridgeProcess(fs, d, u); });
            d.store(l.diodeBridge, r.diodeBridge);
            break;
        }
        default:
            run([](Pair) { return Pair{}; });
            break;
    }
    s.store(l, r);
}

void pairBaseline(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r, const double* xL, const double* xR,
                  double* yL, double* yR, int n, double ironField) noexcept {
    pairKernel(l, r, xL, xR, yL, yR, n, ironField);
}

#if VURU_CIRCUIT_HAS_AVX2_KERNELS
VURU_CIRCUIT_AVX2_FMA void pairAvx2(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r, const double* xL,
                                    const double* xR, double* yL, double* yR, int n, double ironField) noexcept {
    pairKernel(l, r, xL, xR, yL, yR, n, ironField);
}
#endif

bool sameAlloy(const MagneticCoreAlloySpec& a, const MagneticCoreAlloySpec& b) noexcept {
    return a.saturation == b.saturation && a.shape == b.shape && a.coupling == b.coupling &&
           a.pinning == b.pinning && a.reversibility == b.reversibility && a.shelfCornerHz == b.shelfCornerHz &&
           a.shelfDepth == b.shelfDepth;
}

}  // namespace

void processDriveChannelPair(MultiTopologyDriveChannel& left, MultiTopologyDriveChannel& right, const double* xL,
                             const double* xR, double* yL, double* yR, int n, double ironField) noexcept {
    if (n <= 0) return;
    const bool alike = left.circuit == right.circuit && left.sampleRate == right.sampleRate &&
                       sameAlloy(left.transformer.alloy, right.transformer.alloy);
    if (!alike) {
        for (int i = 0; i < n; ++i) {
            yL[i] = left.processOversampledSample(xL[i], ironField);
            yR[i] = right.processOversampledSample(xR[i], ironField);
        }
        return;
    }
    if (!std::isfinite(ironField)) ironField = 0.0;
#if VURU_CIRCUIT_HAS_AVX2_KERNELS
    if (circuit_isa::useAvx2Fma()) return pairAvx2(left, right, xL, xR, yL, yR, n, ironField);
#endif
    pairBaseline(left, right, xL, xR, yL, yR, n, ironField);
}

}  // namespace varnholt::dsp
