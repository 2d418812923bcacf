// Fills and publishes the display snapshot; copies it for the editor.
#include <cmath>

#include "dsp/engine/varnholt_engine.h"

namespace varnholt::dsp {
namespace {

// Supply voltage shown for one drive channel, by its circuit.
double supplyVoltsOf(const MultiTopologyDriveChannel& ch) noexcept {
    switch (ch.circuit) {
        case 0:
            return ch.pentodeScreenVolts() + 102.0;
        case 1:
            return ch.triodeSupplyNodeVolts();
        case 2: {
            // The sign of the node voltage is dropped and the load stops at 1. A node at 0.5 V
            // gives a load of 0.7 and 229.4 V; from about 0.714 V upward the result stays at 224
            // V.
            const double load = 1.4 * std::fabs(ch.diodeBridgeNodeVolts());
            return 242.0 - 18.0 * (load < 1.0 ? load : 1.0);
        }
        default:
            return 238.0;
    }
}

}  // namespace

void VarnholtEngine::publishTelemetrySnapshotOnAudioThread() noexcept {
    // The snapshot is assembled in a member, so a field not assigned below keeps its earlier
    // value.
    MetalVisualTelemetry& t = telemetryScratch;

    tank.sampleWaveFieldGrid256(t.waveGrid256);
    // Takes every second row and column of the 16 x 16 grid, so it must follow the sampling above.
    // Row 3, column 5 reads index 106 and fills slot 29.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) t.waveGrid[r * 8 + c] = t.waveGrid256[(2 * r) * 16 + 2 * c];

    double energy[4] = {};
    tank.computeBandEnergies(energy);
    for (int b = 0; b < 4; ++b) t.bandEnergyDb[b] = bandEnergyDisplayValue(energy[b]);

    // Both rings of a pair are unrolled from the same index, which keeps their points matched in
    // time.
    unrollRing128(bhRingH, bhRingIndex, t.bhLoopH);
    unrollRing128(bhRingB, bhRingIndex, t.bhLoopB);
    unrollRing128(modRingEnv, modRingIndex, t.modTraceEnv);
    unrollRing128(modRingLfo, modRingIndex, t.modTraceLfo);

    for (int i = 0; i < 6; ++i) t.targetNetMod[i] = netModAmounts[i];
    t.envValue = lastEnvValue;
    t.lfoValue = lastLfoValue;

    // Both channels run in the pure-circuit mode, so the lower supply is the
    // one under more strain; the tank paths drive only the left channel.
    const double sagL = supplyVoltsOf(driveChannelL);
    const double sag = appliedTopology == 0 ? std::fmin(sagL, supplyVoltsOf(driveChannelR)) : sagL;
    t.bPlusSagVolts = static_cast<float>(sag);

    // The floor keeps log10 away from zero and negative gains, so the display bottoms out at -120
    // dB.
    const double gain = autoGain.gainCurrent > 1e-6 ? autoGain.gainCurrent : 1e-6;
    t.autoGainDb = static_cast<float>(20.0 * std::log10(gain));
    t.inputPeakDb = meterToDb(overallInputPeak);
    t.outputPeakDb = meterToDb(overallOutputPeak);
    t.inputPeakDbL = meterToDb(meterInL);
    t.inputPeakDbR = meterToDb(meterInR);
    t.outputPeakDbL = meterToDb(meterOutL);
    t.outputPeakDbR = meterToDb(meterOutR);

    t.pickXL = pickups[0];
    t.pickYL = pickups[1];
    t.pickXR = pickups[2];
    t.pickYR = pickups[3];

    // Publishing comes last, once every assignment above is done.
    telemetryExchange.publish(t);
}

void VarnholtEngine::captureTelemetry(MetalVisualTelemetry& out,
                                      const float* pickupOverride) const noexcept {
    // The read comes first because it would otherwise overwrite the override. A non-null override
    // must hold four floats in the order XL, YL, XR, YR; it alters only the caller's copy.
    telemetryExchange.read(out);
    if (pickupOverride != nullptr) {
        out.pickXL = pickupOverride[0];
        out.pickYL = pickupOverride[1];
        out.pickXR = pickupOverride[2];
        out.pickYR = pickupOverride[3];
    }
}

}  // namespace varnholt::dsp
