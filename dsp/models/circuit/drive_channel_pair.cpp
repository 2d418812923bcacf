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

// The stage solvers behind one interface: begin on an input, up to four
// steps, finish with the stage's output.
struct PentodeRun {
    const PentodeStageEF86& p;
    PentodeLanes& s;
    circuit_kernels::PentodeSolve<Pair> solve;
    VURU_CIRCUIT_INLINE void begin(Pair u) noexcept { solve.begin(p, s, u); }
    VURU_CIRCUIT_INLINE void step() noexcept { solve.step(p); }
    VURU_CIRCUIT_INLINE Pair finish() noexcept { return solve.finish(p, s); }
};

struct TriodeRun {
    const TubeStage12AX7& p;
    TriodeLanes& s;
    circuit_kernels::TriodeSolve<Pair> solve;
    VURU_CIRCUIT_INLINE void begin(Pair u) noexcept { solve.begin(p, s, u); }
    VURU_CIRCUIT_INLINE void step() noexcept { solve.step(p); }
    VURU_CIRCUIT_INLINE Pair finish() noexcept { return solve.finish(p, s); }
};

struct DiodeBridgeRun {
    double fs;
    DiodeBridgeLanes& s;
    circuit_kernels::DiodeBridgeSolve<Pair> solve;
    VURU_CIRCUIT_INLINE void begin(Pair u) noexcept { solve.begin(fs, s, u); }
    VURU_CIRCUIT_INLINE void step() noexcept { solve.step(); }
    VURU_CIRCUIT_INLINE Pair finish() noexcept { return solve.finish(s); }
};

// Sample i's transformer core and sample i + 1's circuit stage do not
// depend on each other, and each is one long chain of dependent operations.
// Written alternately, a slope evaluation of the one and a Newton step of
// the other, they keep the processor busy with both; each lane's operations
// and their order are those of the single channel.
template <class Run>
VURU_CIRCUIT_INLINE void runPipelined(const MultiTopologyDriveChannel& c, DriveChannelLanes& s, Run& stage,
                                      const double* xL, const double* xR, double* yL, double* yR, int n,
                                      double ironField) noexcept {
    const JilesAthertonCore& core = c.transformer.core;
    stage.begin(circuit_kernels::stageInput(c, s, Pair{xL[0], xR[0]}));
    for (int k = 0; k < 4; ++k) stage.step();
    Pair d = circuit_kernels::stageOutput(c, s, stage.finish());
    for (int i = 0; i < n; ++i) {
        const bool next = i + 1 < n;
        circuit_kernels::CoreSample<Pair> k;
        circuit_kernels::transformerBegin(c, s, d, ironField, k);
        if (next) stage.begin(circuit_kernels::stageInput(c, s, Pair{xL[i + 1], xR[i + 1]}));
        k.second(core, s.coreLastField);
        if (next) stage.step();
        k.third(core, s.coreLastField);
        if (next) stage.step();
        const Pair y = circuit_kernels::transformerEnd(c, s, ironField, k);
        yL[i] = y[0];
        yR[i] = y[1];
        if (next) {
            stage.step();
            stage.step();
            d = circuit_kernels::stageOutput(c, s, stage.finish());
        }
    }
}

VURU_CIRCUIT_INLINE void pairKernel(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r, const double* xL,
                                    const double* xR, double* yL, double* yR, int n, double ironField) noexcept {
    DriveChannelLanes s;
    s.load(l, r);
    switch (l.circuit) {
        case 0: {
            PentodeLanes p;
            p.load(l.pentode, r.pentode);
            PentodeRun run{l.pentode, p, {}};
            runPipelined(l, s, run, xL, xR, yL, yR, n, ironField);
            p.store(l.pentode, r.pentode);
            break;
        }
        case 1: {
            TriodeLanes t;
            t.load(l.triode, r.triode);
            TriodeRun run{l.triode, t, {}};
            runPipelined(l, s, run, xL, xR, yL, yR, n, ironField);
            t.store(l.triode, r.triode);
            break;
        }
        case 2: {
            DiodeBridgeLanes d;
            d.load(l.diodeBridge, r.diodeBridge);
            DiodeBridgeRun run{l.diodeBridge.sampleRate, d, {}};
            runPipelined(l, s, run, xL, xR, yL, yR, n, ironField);
            d.store(l.diodeBridge, r.diodeBridge);
            break;
        }
        default:
            for (int i = 0; i < n; ++i) {
                const Pair y = circuit_kernels::driveChannelSample(l, s, Pair{xL[i], xR[i]}, ironField,
                                                                   [](Pair) { return Pair{}; });
                yL[i] = y[0];
                yR[i] = y[1];
            }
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
