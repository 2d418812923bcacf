// Cost of the 64-sample blocks that follow a structural switch, as a ratio to a
// steady 64-sample block of the setting switched to. A switch is applied the
// way the instance applies it on the audio thread: applyParams (and, for a
// state load, the pickups) right before the block, so the block's time
// includes everything the switch makes the audio thread do. The steady blocks
// are the ones a little later in the same setting, so a setting that simply
// costs more, or a busy machine, does not count as a spike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "dsp/engine/varnholt_engine.h"

namespace bench_switch {

using varnholt::dsp::VarnholtEngine;
using varnholt::dsp::VarnholtParams;

enum SwitchKind : int { kPreset = 0, kRouting, kCircuit, kOversampling, kStateLoad, kSwitchKinds };
inline const char* const kSwitchNames[kSwitchKinds] = {"preset", "routing", "circuit", "oversamp", "state"};

constexpr int kProbeBlock = 64;
// Blocks after a switch that count as "right after" it: the declick fade and
// any deferred work land in these.
constexpr int kBlocksAfterSwitch = 4;
// Blocks between two switches, so the fade has ended and caches have settled;
// the last kSteadyBlocks of them are the steady reference.
constexpr int kSettleBlocks = 24;
constexpr int kSteadyBlocks = 8;
constexpr int kRepetitions = 12;

struct SwitchCosts {
    double steadyBlockSeconds = 0.0;
    // Median over repetitions of the worst block after the switch over the
    // median steady block of the setting switched to.
    double ratio[kSwitchKinds] = {};
};

// Another factory-like setting: a different routing mode, circuit, decay,
// tilt, drive and filter; the oversampling mode stays.
inline VarnholtParams presetPartner(const VarnholtParams& p) {
    VarnholtParams q = p;
    q.topology = (p.topology + 1) % 3;
    q.driveCircuit = (p.driveCircuit + 1) % 3;
    q.tubeDriveDb = p.tubeDriveDb + 4.5;
    q.ironSaturation = 0.7;
    q.nonLinearTension = 40.0;
    q.decaySeconds = 5.5;
    q.hfDampingTilt = 0.3;
    q.filterCutoffHz = 2500.0;
    q.filterResonance = 0.5;
    q.feedbackAmount = 0.3;
    q.dryWetMix = 0.55;
    return q;
}

// What a state load changes: the record (plate and spring swap, circuit mode
// goes to the plate) and the pickups.
inline VarnholtParams stateLoadPartner(const VarnholtParams& p) {
    VarnholtParams q = p;
    q.topology = p.topology == 2 ? 1 : 2;
    q.decaySeconds = 4.1;
    q.hfDampingTilt = -0.2;
    return q;
}

inline VarnholtParams partnerFor(SwitchKind kind, const VarnholtParams& p) {
    VarnholtParams q = p;
    switch (kind) {
        case kPreset: return presetPartner(p);
        case kRouting: q.topology = p.topology == 2 ? 1 : p.topology + 1; return q;
        case kCircuit: q.driveCircuit = (p.driveCircuit + 1) % 3; return q;
        case kOversampling: q.zeroLatencyLiveMode = !p.zeroLatencyLiveMode; return q;
        case kStateLoad: return stateLoadPartner(p);
        default: return q;
    }
}

class SwitchCostProbe {
public:
    SwitchCostProbe(VarnholtEngine& engine, const std::vector<float>& left, const std::vector<float>& right)
        : e(engine), l(left), r(right), outL(kProbeBlock), outR(kProbeBlock) {}

    SwitchCosts measure(const VarnholtParams& base) {
        SwitchCosts c;
        e.applyParams(base, true);
        for (int i = 0; i < 200; ++i) block();
        std::vector<double> steady;
        for (int i = 0; i < 400; ++i) steady.push_back(timedBlock());
        c.steadyBlockSeconds = median(steady);
        for (int k = 0; k < kSwitchKinds; ++k) {
            const auto kind = static_cast<SwitchKind>(k);
            const VarnholtParams other = partnerFor(kind, base);
            std::vector<double> ratios;
            for (int rep = 0; rep < kRepetitions; ++rep) {
                // Both directions count: into the other setting and back.
                ratios.push_back(switchRatio(kind, other, rep, true));
                ratios.push_back(switchRatio(kind, base, rep, false));
            }
            c.ratio[k] = median(ratios);
        }
        return c;
    }

private:
    using Clock = std::chrono::steady_clock;

    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    void block() {
        if (pos + kProbeBlock >= l.size()) pos = 0;
        e.processBlock(l.data() + pos, r.data() + pos, outL.data(), outR.data(), kProbeBlock);
        pos += kProbeBlock;
    }

    double timedBlock() {
        const auto t0 = Clock::now();
        block();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }

    double switchRatio(SwitchKind kind, const VarnholtParams& target, int rep, bool away) {
        const bool jump = kind == kPreset || kind == kStateLoad;
        const auto t0 = Clock::now();
        if (kind == kStateLoad) {
            const float shift = away ? 0.21f : 0.0f;
            e.setPickupPositions(0.68f - shift, 0.34f + shift, 0.32f + shift, 0.71f - shift);
        }
        e.applyParams(target, jump);
        block();
        double worst = std::chrono::duration<double>(Clock::now() - t0).count();
        for (int i = 1; i < kBlocksAfterSwitch; ++i) worst = std::max(worst, timedBlock());
        for (int i = 0; i < kSettleBlocks - kSteadyBlocks + (rep & 3); ++i) block();
        std::vector<double> steady;
        for (int i = 0; i < kSteadyBlocks; ++i) steady.push_back(timedBlock());
        return worst / median(steady);
    }

    VarnholtEngine& e;
    const std::vector<float>& l;
    const std::vector<float>& r;
    std::vector<float> outL, outR;
    size_t pos = 0;
};

}  // namespace bench_switch
