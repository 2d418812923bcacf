// The whole signal processor of one plug-in instance: parameter smoothing,
// modulation, the dry and wet paths, loudness match, trim, limiter, the
// click-free transition, meters and the display snapshot.
//
// Threading: the constructor, prepare and reset run while audio is stopped;
// applyParams, processBlock and the tempo/pickup setters run on the audio
// thread; captureTelemetry may run on any thread at any time.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/engine/adaa_soft_clipper.h"
#include "dsp/engine/auto_gain_matcher.h"
#include "dsp/engine/engine_params.h"
#include "dsp/engine/envelope_follower.h"
#include "dsp/engine/iir_halfband_stage.h"
#include "dsp/engine/metal_visual_telemetry.h"
#include "dsp/engine/multi_shape_mod_lfo.h"
#include "dsp/engine/non_linear_zdf_filter.h"
#include "dsp/engine/oversampler_4x.h"
#include "dsp/engine/param_smoother.h"
#include "dsp/engine/stereo_pre_delay.h"
#include "dsp/engine/zero_latency_oversampler_4x.h"
#include "dsp/common/first_order_filters.h"
#include "dsp/models/circuit/multi_topology_drive_channel.h"
#include "dsp/models/tank/mechanical_resonator_tank.h"

namespace varnholt::dsp {

class VarnholtEngine {
public:
    static constexpr int kDryRingSize = 256;
    static constexpr int kTraceRingSize = 128;
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 384000.0;
    static constexpr int kMinDeclickLength = 64;
    static constexpr int kMaxDeclickLength = 3840;  // 10 ms at the highest rate

    explicit VarnholtEngine(double sampleRate = 48000.0);
    ~VarnholtEngine();
    VarnholtEngine(const VarnholtEngine&) = delete;
    VarnholtEngine& operator=(const VarnholtEngine&) = delete;

    // Rate setup; the only place that allocates (the pre-delay lines).
    void prepare(double sampleRate);
    // Silences every state; rate, parameters, meters and traces stay.
    void reset() noexcept;
    // Takes a new record; `jump` skips smoothing (preset or state loads).
    void applyParams(const VarnholtParams& record, bool jump) noexcept;
    void updateSmootherTargets() noexcept;
    // Stereo block; a null right input copies the left, a null left is silence.
    // In-place operation is allowed.
    void processBlock(const float* inL, const float* inR, float* outL, float* outR,
                      int numSamples) noexcept;

    int32_t getLatencySamples() const noexcept { return latencySamples; }
    int32_t getOversampleFactor() const noexcept { return oversampleFactor; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Host tempo from the transport: ignored outside 20..360 BPM; re-aims a
    // synced pre-delay unless a pre-delay crossfade is running.
    void setHostTempoBpm(double bpm) noexcept;
    // Pickup coordinates (clamped to 0.05..0.95) for the tank and the display.
    void setPickupPositions(float xL, float yL, float xR, float yR) noexcept;

    // Fills the back telemetry buffer and publishes it (audio thread).
    void publishTelemetrySnapshotOnAudioThread() noexcept;
    // Copies the published snapshot (any thread, lock-free). With `pickupOverride`
    // (xL, yL, xR, yR) the pickup fields show those positions instead.
    void captureTelemetry(MetalVisualTelemetry& out,
                          const float* pickupOverride = nullptr) const noexcept;

    // ---- Configuration ----
    double sampleRate = 48000.0;
    double invSampleRate = 1.0 / 48000.0;
    double maxFilterCutoffHz = 20500.0;
    double hostTempoBpm = 120.0;
    int32_t oversampleFactor = 4;
    int32_t latencySamples = 114;
    bool hasParams = false;
    VarnholtParams params{};
    int32_t appliedTopology = 2;
    int32_t appliedCircuit = 0;
    bool appliedZeroLatency = false;
    bool toneFilterAt2x = false;
    double appliedDecaySeconds = 2.8;
    double appliedTilt = 0.0;

    // ---- Oversampling ----
    Oversampler4x oversamplerL;
    Oversampler4x oversamplerR;
    ZeroLatencyOversampler4x zeroLatencyL;
    ZeroLatencyOversampler4x zeroLatencyR;
    ZeroLatencyOversampler4x dryAlignL;
    ZeroLatencyOversampler4x dryAlignR;
    IirHalfbandStage<6> toneUpDown2xL;
    IirHalfbandStage<6> toneUpDown2xR;

    // ---- Physical models ----
    MultiTopologyDriveChannel driveChannelL;
    MultiTopologyDriveChannel driveChannelR;
    MechanicalResonatorTankT<float> tank;

    // ---- Wet-path filters ----
    NonLinearZdfFilter toneFilterL;
    NonLinearZdfFilter toneFilterR;
    NonLinearZdfFilter toneFilter2xL;
    NonLinearZdfFilter toneFilter2xR;
    NonLinearZdfFilter circuitToneFilterL;
    NonLinearZdfFilter circuitToneFilterR;
    AdaaSoftClipper sideClipper;
    AdaaSoftClipper outClipperL;
    AdaaSoftClipper outClipperR;
    OnePoleTrapezoidalLowpass lowCutL;
    OnePoleTrapezoidalLowpass lowCutR;
    OnePoleTrapezoidalLowpass widthSideLowpass;

    // ---- Level and modulation ----
    AutoGainMatcher autoGain;
    EnvelopeFollower envelope;
    MultiShapeModLfo lfo;

    // ---- Smoothers, in the order processBlock advances them ----
    ParamSmoother driveGainSmoother;
    ParamSmoother ironFieldSmoother;
    ParamSmoother tensionSmoother;
    ParamSmoother cutoffSmoother;
    ParamSmoother resonanceSmoother;
    ParamSmoother morphSmoother;
    ParamSmoother feedbackSmoother;
    ParamSmoother lowCutSmoother;
    ParamSmoother mixSmoother;
    ParamSmoother trimGainSmoother;
    ParamSmoother envDepthSmoother;
    ParamSmoother lfoDepthSmoother;
    ParamSmoother lfoRateSmoother;
    ParamSmoother widthSmoother;
    ParamSmoother freezeGainSmoother;

    // ---- Delay memory ----
    float dryDelayL[kDryRingSize] = {};
    float dryDelayR[kDryRingSize] = {};
    int32_t dryDelayIndex = 0;
    StereoPreDelay preDelay;  // lines allocated by prepare

    // ---- Output state ----
    bool declickArmed = false;
    int32_t declickLength = 480;
    int32_t declickRemaining = 0;
    float declickFrom[2] = {0.0f, 0.0f};
    float declickOffset[2] = {0.0f, 0.0f};
    // The fade's weight by remaining length, from prepare: a switch then
    // costs the audio thread no cosine per sample.
    float declickFade[kMaxDeclickLength + 1] = {};
    float lastOutput[2] = {0.0f, 0.0f};
    double feedbackStateL = 0.0;
    double feedbackStateR = 0.0;
    uint64_t sampleCounter = 0;
    // The mid and side drive last handed to the tank (inspection only).
    double tankInputMid = 0.0;
    double tankInputSide = 0.0;
    // Number of times the wet path was cleared after a non-finite value.
    uint32_t wetPathRecoveries = 0;

    // ---- Telemetry working state ----
    float bhRingH[kTraceRingSize] = {};
    float bhRingB[kTraceRingSize] = {};
    uint32_t bhRingIndex = 0;
    float modRingEnv[kTraceRingSize] = {};
    float modRingLfo[kTraceRingSize] = {};
    uint32_t modRingIndex = 0;
    float netModAmounts[6] = {};
    float lastEnvValue = 0.0f;
    float lastLfoValue = 0.0f;
    float overallInputPeak = 0.0f;
    float overallOutputPeak = 0.0f;
    float meterInL = 0.0f;
    float meterInR = 0.0f;
    float meterOutL = 0.0f;
    float meterOutR = 0.0f;
    float pickups[4] = {0.68f, 0.34f, 0.32f, 0.71f};
    int32_t samplesSincePublish = 0;
    MetalVisualTelemetryExchange telemetryExchange;

private:
    struct Working;  // one sample's smoothed and modulated values

    void snapSmoothers() noexcept;
    bool allSmoothersSettled() const noexcept;
    // Calls f(smoother, target) for every smoothed parameter, targets taken from params.
    template <class F>
    void forEachSmootherTarget(F&& f) noexcept;
    void setSmootherTimes() noexcept;
    double desiredPreDelaySamples() const noexcept;
    void clearOversamplers() noexcept;
    void clearToneFilters() noexcept;
    void clearWetFilterStates() noexcept;
    void recoverWetPath() noexcept;

    void processTankPath(double xL, double xR, const Working& w, double& wetL,
                         double& wetR) noexcept;
    void processCircuitPath(double xL, double xR, const Working& w, double& wetL,
                            double& wetR) noexcept;
    void applyLowCutAndWidth(double& l, double& r, double lowCutHz, double width) noexcept;

    MetalVisualTelemetry telemetryScratch{};
};

}  // namespace varnholt::dsp
