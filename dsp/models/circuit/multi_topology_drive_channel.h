// One channel of the analog preamp: a selectable circuit stage, the output
// transformer and the fixed filters around them. Runs at the oversampled rate.
#pragma once

#include <cstdint>

#include "dsp/common/first_order_filters.h"
#include "dsp/models/circuit/diode_bridge_stage_1975.h"
#include "dsp/models/circuit/faraday_transformer_stage.h"
#include "dsp/models/circuit/magnetic_core_alloy_spec.h"
#include "dsp/models/circuit/pentode_stage_ef86.h"
#include "dsp/models/circuit/tube_stage_12ax7.h"

namespace varnholt::dsp {

struct MultiTopologyDriveChannel {
    double sampleRate = 192000.0;
    // 0 pentode + nickel, 1 dual triode + silicon steel, 2 diode bridge + ferrite.
    int32_t circuit = 1;
    PentodeStageEF86 pentode;
    TubeStage12AX7 triode;
    DiodeBridgeStage1975 diodeBridge;
    OnePoleTrapezoidalLowpass inputLowpass;
    OnePoleTrapezoidalLowpass postStageLowpass;
    FaradayTransformerStage transformer;
    FirstOrderSection ultrasonicLift1;
    FirstOrderSection ultrasonicLift2;
    FirstOrderSection ultrasonicLift3;
    FirstOrderSection lowShelf;
    double triodeHpY = 0.0;
    double triodeHpX = 0.0;
    double dcBlockR = 0.9997;
    double dcBlockY = 0.0;
    double dcBlockX = 0.0;
    FirstOrderSection preEmphasis;  // z belongs to circuit 0
    FirstOrderSection deEmphasis;   // z belongs to circuit 0
    double preEmphasisTriodeZ = 0.0;
    double deEmphasisTriodeZ = 0.0;

    // Lift sections are only worth running when the rate leaves room above
    // the audio band.
    static constexpr double kUltrasonicLiftMinRate = 88000.0;
    // prepare raises lower rates to this; it repairs non-finite or
    // non-positive ones to the construction default.
    static constexpr double kMinSampleRate = 8000.0;

    MultiTopologyDriveChannel() noexcept = default;

    // Sets every coefficient for the rate (host rate times oversampling
    // factor), re-solves both tube operating points and clears all memories
    // including the core's magnetization.
    void prepare(double rate) noexcept;

    // The clearing part of prepare without coefficient work.
    void reset() noexcept;

    // Writes circuit and applies its alloy; a value outside 0..2 keeps the
    // alloy in place. No stage state is touched, so a stage resumes where it
    // was left.
    void selectCircuit(int32_t newCircuit) noexcept;

    // One oversampled sample. x is the drive-scaled input in volts; ironField
    // the core field (A/m) produced by an input of 1.0.
    double processOversampledSample(double x, double ironField) noexcept;

    // y[i] = processOversampledSample(x[i], ironField) for n samples in time
    // order, the same results, with each sample's circuit stage overlapped
    // with the transformer core of the sample before. x and y may be the same.
    void processOversampledRun(const double* x, double* y, int n, double ironField) noexcept;

    // Observables for the telemetry.
    double pentodeScreenVolts() const noexcept { return pentode.screenVolts; }
    double triodeSupplyNodeVolts() const noexcept { return triode.supplyNodeVolts; }
    double diodeBridgeNodeVolts() const noexcept { return diodeBridge.nodeVolts; }
    float displayH() const noexcept { return transformer.core.displayH; }
    float displayB() const noexcept { return transformer.core.displayB; }
};

}  // namespace varnholt::dsp
