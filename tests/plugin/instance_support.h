// Shared helpers for the instance tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "plugin/varnholt_plugin_instance.h"

namespace varnholt::plugin::testing {

// The instance holds the whole engine: keep it off the stack.
inline std::unique_ptr<VarnholtPluginInstance> makeInstance(double rate = 48000.0) {
    auto inst = std::make_unique<VarnholtPluginInstance>();
    // Audio calls need a prepared instance. Values stored after this point are changes to a
    // running instance, so tests that want them in force from the start must store them before
    // prepare.
    inst->prepare(rate);
    return inst;
}

inline std::vector<uint8_t> stateOf(const VarnholtPluginInstance& inst) {
    std::vector<uint8_t> blob(VarnholtPluginInstance::kStateBlobSize);
    // The buffer has exactly the blob's size, and saveState must report that it filled all of it.
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(inst.saveState(blob.data(), blob.size()), blob.size());
    return blob;
}

// All record fields equal up to the rounding of the percent conversions.
inline void expectRecordsNear(const dsp::VarnholtParams& a, const dsp::VarnholtParams& b) {
    // The tolerance is absolute. Near 2500 neighbouring doubles lie about 4.5e-13 apart, so two
    // steps of rounding pass; above 8192 the spacing exceeds the tolerance and only equal values
    // do.
    constexpr double kTol = 1e-12;
    EXPECT_EQ(a.topology, b.topology);
    EXPECT_EQ(a.driveCircuit, b.driveCircuit);
    EXPECT_NEAR(a.tubeDriveDb, b.tubeDriveDb, kTol);
    EXPECT_NEAR(a.ironSaturation, b.ironSaturation, kTol);
    EXPECT_NEAR(a.nonLinearTension, b.nonLinearTension, kTol);
    EXPECT_NEAR(a.decaySeconds, b.decaySeconds, kTol);
    EXPECT_NEAR(a.filterCutoffHz, b.filterCutoffHz, kTol);
    EXPECT_NEAR(a.filterResonance, b.filterResonance, kTol);
    EXPECT_NEAR(a.filterMorph, b.filterMorph, kTol);
    EXPECT_NEAR(a.feedbackAmount, b.feedbackAmount, kTol);
    EXPECT_NEAR(a.lowCutHz, b.lowCutHz, kTol);
    EXPECT_NEAR(a.dryWetMix, b.dryWetMix, kTol);
    EXPECT_EQ(a.autoGainEnabled, b.autoGainEnabled);
    EXPECT_EQ(a.zeroLatencyLiveMode, b.zeroLatencyLiveMode);
    EXPECT_NEAR(a.envAttackMs, b.envAttackMs, kTol);
    EXPECT_NEAR(a.envReleaseMs, b.envReleaseMs, kTol);
    EXPECT_NEAR(a.envDepth, b.envDepth, kTol);
    EXPECT_EQ(a.envTarget, b.envTarget);
    EXPECT_NEAR(a.lfoRateHz, b.lfoRateHz, kTol);
    EXPECT_EQ(a.lfoShape, b.lfoShape);
    EXPECT_NEAR(a.lfoDepth, b.lfoDepth, kTol);
    EXPECT_EQ(a.lfoTarget, b.lfoTarget);
    EXPECT_NEAR(a.preDelayMs, b.preDelayMs, kTol);
    EXPECT_EQ(a.preDelaySyncDiv, b.preDelaySyncDiv);
    EXPECT_NEAR(a.stereoWidth, b.stereoWidth, kTol);
    EXPECT_EQ(a.magneticFreeze, b.magneticFreeze);
    EXPECT_NEAR(a.hfDampingTilt, b.hfDampingTilt, kTol);
    EXPECT_NEAR(a.outputTrimDb, b.outputTrimDb, kTol);
}

// The array index is the parameter id, so two results can be compared whole with ==.
inline std::array<double, kNumParameters> paramsOf(const VarnholtPluginInstance& inst) {
    std::array<double, kNumParameters> v{};
    for (uint32_t id = 0; id < kNumParameters; ++id) v[id] = inst.getPlainParam(id);
    return v;
}

// The defaulted comparison is exact for each float, with no tolerance.
struct Pickups {
    float xL, yL, xR, yR;
    bool operator==(const Pickups&) const = default;
};

// These are four separate atomic loads, not one snapshot, so no other thread should be moving the
// pickups meanwhile.
inline Pickups pickupsOf(const VarnholtPluginInstance& inst) {
    return {inst.gestures.xL.load(), inst.gestures.yL.load(), inst.gestures.xR.load(), inst.gestures.yR.load()};
}

}  // namespace varnholt::plugin::testing
