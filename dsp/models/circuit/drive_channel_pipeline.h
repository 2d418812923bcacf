// A short run of oversampled samples through the drive channel over a lane
// type (see circuit_lanes.h): one channel on double (the tank path's mid),
// both engine channels on lanes::Pair (the circuit path). A run loads the
// channels' running state into lanes, runs its samples and stores the state
// back, so a channel can still be run, inspected or reset on its own between
// runs.
#pragma once

#include <type_traits>

#include "dsp/models/circuit/circuit_kernel_isa.h"
#include "dsp/models/circuit/circuit_lanes.h"
#include "dsp/models/circuit/diode_bridge_stage_1975_kernel.h"
#include "dsp/models/circuit/drive_channel_kernel.h"
#include "dsp/models/circuit/multi_topology_drive_channel.h"
#include "dsp/models/circuit/pentode_stage_ef86_kernel.h"
#include "dsp/models/circuit/tube_stage_12ax7_kernel.h"

namespace varnholt::dsp::circuit_kernels {

// A field of the left and right channel in lanes (on double: the left one,
// the single channel of a run), and back.
template <class T>
VURU_CIRCUIT_INLINE T inLanes(double l, double r) noexcept {
    if constexpr (std::is_same_v<T, double>) {
        (void)r;
        return l;
    } else {
        return lanes::join(l, r);
    }
}
template <class T>
VURU_CIRCUIT_INLINE lanes::MaskOf<T> inLanes(bool l, bool r) noexcept {
    if constexpr (std::is_same_v<T, double>) {
        (void)r;
        return l;
    } else {
        return lanes::join(l, r);
    }
}
VURU_CIRCUIT_INLINE void fromLanes(double v, double& l, double&) noexcept { l = v; }
VURU_CIRCUIT_INLINE void fromLanes(bool v, bool& l, bool&) noexcept { l = v; }
template <class V>
VURU_CIRCUIT_INLINE void fromLanes(V v, decltype(lanes::lane(v, 0))& l, decltype(lanes::lane(v, 0))& r) noexcept {
    l = lanes::lane(v, 0);
    r = lanes::lane(v, 1);
}

// Loads a field of two stages into lanes and stores it back.
#define VURU_LANES_LOAD(name) name = inLanes<T>(l.name, r.name);
#define VURU_LANES_STORE(name) fromLanes(name, l.name, r.name);
#define VURU_LANES_FIELD(name) T name;

// The channel's state outside the circuit stages.
template <class T>
struct DriveChannelLanes {
#define VURU_DRIVE_FIELD(name, member) T name;
    VURU_DRIVE_CHANNEL_STATE(VURU_DRIVE_FIELD)
#undef VURU_DRIVE_FIELD
    T coreOut{};

    VURU_CIRCUIT_INLINE void load(const MultiTopologyDriveChannel& l, const MultiTopologyDriveChannel& r) noexcept {
#define VURU_DRIVE_FIELD(name, member) name = inLanes<T>(l.member, r.member);
        VURU_DRIVE_CHANNEL_STATE(VURU_DRIVE_FIELD)
#undef VURU_DRIVE_FIELD
    }

    VURU_CIRCUIT_INLINE void store(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r) const noexcept {
#define VURU_DRIVE_FIELD(name, member) fromLanes(name, l.member, r.member);
        VURU_DRIVE_CHANNEL_STATE(VURU_DRIVE_FIELD)
#undef VURU_DRIVE_FIELD
        setDisplayPoint(l.transformer.core, lanes::lane(coreOut, 0));
        if constexpr (!std::is_same_v<T, double>) setDisplayPoint(r.transformer.core, lanes::lane(coreOut, 1));
    }
};

template <class T>
struct TriodeLanes {
    VURU_TRIODE_STATE(VURU_LANES_FIELD)
    T predictorAdjugate[9];
    T predictorInvDet;
    lanes::MaskOf<T> predictorReady;

    VURU_CIRCUIT_INLINE void load(const TubeStage12AX7& l, const TubeStage12AX7& r) noexcept {
        VURU_TRIODE_STATE(VURU_LANES_LOAD)
        VURU_LANES_LOAD(predictorReady)
        VURU_LANES_LOAD(predictorInvDet)
        for (int k = 0; k < 9; ++k) VURU_LANES_LOAD(predictorAdjugate[k])
    }

    VURU_CIRCUIT_INLINE void store(TubeStage12AX7& l, TubeStage12AX7& r) const noexcept {
        VURU_TRIODE_STATE(VURU_LANES_STORE)
        VURU_LANES_STORE(predictorReady)
        VURU_LANES_STORE(predictorInvDet)
        for (int k = 0; k < 9; ++k) VURU_LANES_STORE(predictorAdjugate[k])
    }
};

template <class T>
struct PentodeLanes {
    VURU_PENTODE_STATE(VURU_LANES_FIELD)
    T predictorAdjugate[9];
    T predictorInvDet;
    T predictorGridSlope[3];
    T predictorRemainder[3];
    lanes::MaskOf<T> predictorReady;

    VURU_CIRCUIT_INLINE void load(const PentodeStageEF86& l, const PentodeStageEF86& r) noexcept {
        VURU_PENTODE_STATE(VURU_LANES_LOAD)
        VURU_LANES_LOAD(predictorReady)
        VURU_LANES_LOAD(predictorInvDet)
        for (int k = 0; k < 9; ++k) VURU_LANES_LOAD(predictorAdjugate[k])
        for (int k = 0; k < 3; ++k) VURU_LANES_LOAD(predictorGridSlope[k])
        for (int k = 0; k < 3; ++k) VURU_LANES_LOAD(predictorRemainder[k])
    }

    VURU_CIRCUIT_INLINE void store(PentodeStageEF86& l, PentodeStageEF86& r) const noexcept {
        VURU_PENTODE_STATE(VURU_LANES_STORE)
        VURU_LANES_STORE(predictorReady)
        VURU_LANES_STORE(predictorInvDet)
        for (int k = 0; k < 9; ++k) VURU_LANES_STORE(predictorAdjugate[k])
        for (int k = 0; k < 3; ++k) VURU_LANES_STORE(predictorGridSlope[k])
        for (int k = 0; k < 3; ++k) VURU_LANES_STORE(predictorRemainder[k])
    }
};

template <class T>
struct DiodeBridgeLanes {
    VURU_DIODE_BRIDGE_STATE(VURU_LANES_FIELD)
    lanes::MaskOf<T> predictorReady;

    VURU_CIRCUIT_INLINE void load(const DiodeBridgeStage1975& l, const DiodeBridgeStage1975& r) noexcept {
        VURU_DIODE_BRIDGE_STATE(VURU_LANES_LOAD)
        VURU_LANES_LOAD(predictorReady)
    }

    VURU_CIRCUIT_INLINE void store(DiodeBridgeStage1975& l, DiodeBridgeStage1975& r) const noexcept {
        VURU_DIODE_BRIDGE_STATE(VURU_LANES_STORE)
        VURU_LANES_STORE(predictorReady)
    }
};

#undef VURU_LANES_LOAD
#undef VURU_LANES_STORE
#undef VURU_LANES_FIELD

// The stage solvers behind one interface: coefficients once per run, then per
// sample begin on an input, second and third (the rest of the first
// evaluation), up to four steps, finish with the stage's output.
// Either tube stage: its solver takes the stage's constants at every part.
template <class P, template <class> class Solve, class T, class S>
struct TubeRun {
    const P& p;
    S& s;
    Solve<T> solve;
    VURU_CIRCUIT_INLINE void prepare() noexcept { solve.setCoefficients(p); }
    VURU_CIRCUIT_INLINE void begin(T u) noexcept { solve.begin(p, s, u); }
    VURU_CIRCUIT_INLINE void second() noexcept { solve.second(p); }
    VURU_CIRCUIT_INLINE void third() noexcept { solve.third(p); }
    VURU_CIRCUIT_INLINE void step() noexcept { solve.step(p); }
    VURU_CIRCUIT_INLINE T finish() noexcept { return solve.finish(p, s); }
};

template <class T, class S>
using PentodeRun = TubeRun<PentodeStageEF86, PentodeSolve, T, S>;
template <class T, class S>
using TriodeRun = TubeRun<TubeStage12AX7, TriodeSolve, T, S>;

template <class T, class S>
struct DiodeBridgeRun {
    double fs;
    S& s;
    DiodeBridgeSolve<T> solve;
    VURU_CIRCUIT_INLINE void prepare() noexcept {}
    VURU_CIRCUIT_INLINE void begin(T u) noexcept { solve.begin(fs, s, u); }
    VURU_CIRCUIT_INLINE void second() noexcept {}
    VURU_CIRCUIT_INLINE void third() noexcept {}
    VURU_CIRCUIT_INLINE void step() noexcept { solve.step(); }
    VURU_CIRCUIT_INLINE T finish() noexcept { return solve.finish(s); }
};

// Sample i's transformer core and sample i + 1's circuit stage do not
// depend on each other, and each is one long chain of dependent operations.
// Written alternately, a slope evaluation of the one and a part of the
// other's first evaluation (most samples need no Newton step), they keep
// the processor busy with both; each sample's
// operations and their order are those of driveChannelSample. x and y are
// the caller's local arrays: a store through an outside pointer could alias
// the channel's coefficients and would make every sample reload them and
// redo the divisions the solvers derive from them.
template <class T, class Run>
VURU_CIRCUIT_INLINE void runPipelined(const MultiTopologyDriveChannel& c, DriveChannelLanes<T>& s, Run& stage,
                                      const T* x, T* y, int n, double ironField) noexcept {
    const JilesAthertonCore& core = c.transformer.core;
    const DriveChannelGains gains = DriveChannelGains::of(c, ironField);
    stage.prepare();
    // Step i runs sample i's stage beside sample i - 1's core. Each part is
    // written once, so a run of one sample and a longer run execute the
    // same instructions on every sample and agree bit for bit.
    T d{};
    CoreSample<T> k{};
    for (int i = 0; i <= n; ++i) {
        const bool withCore = i > 0;
        const bool withStage = i < n;
        if (withStage) stage.begin(stageInput(c, s, x[i]));
        if (withCore) transformerBegin(c, s, d, ironField, k);
        if (withStage) stage.second();
        if (withCore) k.second(core, s.coreLastField);
        if (withCore) k.third(core, s.coreLastField);
        if (withStage) stage.third();
        if (withCore) y[i - 1] = transformerEnd(c, gains, s, k);
        if (withStage) {
            for (int pass = 0; pass < 4; ++pass) stage.step();
            d = stageOutput(c, gains, s, stage.finish());
        }
    }
}

// n <= 4 samples through channel l (T = double; r is l) or through l and r
// in lanes 0 and 1 (T = Pair; both alike in circuit, rate and alloy).
// ironField must be finite.
template <class T>
VURU_CIRCUIT_INLINE void driveChannelRun(MultiTopologyDriveChannel& l, MultiTopologyDriveChannel& r, const T* x,
                                         T* y, int n, double ironField) noexcept {
    DriveChannelLanes<T> s;
    s.load(l, r);
    switch (l.circuit) {
        case 0: {
            PentodeLanes<T> p;
            p.load(l.pentode, r.pentode);
            PentodeRun<T, PentodeLanes<T>> run{l.pentode, p, {}};
            runPipelined(l, s, run, x, y, n, ironField);
            p.store(l.pentode, r.pentode);
            break;
        }
        case 1: {
            TriodeLanes<T> t;
            t.load(l.triode, r.triode);
            TriodeRun<T, TriodeLanes<T>> run{l.triode, t, {}};
            runPipelined(l, s, run, x, y, n, ironField);
            t.store(l.triode, r.triode);
            break;
        }
        case 2: {
            DiodeBridgeLanes<T> d;
            d.load(l.diodeBridge, r.diodeBridge);
            DiodeBridgeRun<T, DiodeBridgeLanes<T>> run{l.diodeBridge.sampleRate, d, {}};
            runPipelined(l, s, run, x, y, n, ironField);
            d.store(l.diodeBridge, r.diodeBridge);
            break;
        }
        default:
            for (int i = 0; i < n; ++i)
                y[i] = driveChannelSample(l, s, x[i], ironField, [](T) { return T{}; });
            break;
    }
    s.store(l, r);
}

}  // namespace varnholt::dsp::circuit_kernels
