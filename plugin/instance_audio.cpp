// The audio entry: chunked engine calls, the latency-aligned dry copy and the
// click-free master bypass crossfade.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "dsp/engine/denormal_flush_scope.h"
#include "plugin/varnholt_plugin_instance.h"

namespace varnholt::plugin {
namespace {

// Applied to host input before it is stored, so a NaN or infinity reaches neither the engine nor
// the dry ring, where it would come back later as delayed output.
template <typename Sample>
Sample finiteOrZero(Sample s) noexcept {
    return std::isfinite(s) ? s : Sample(0);
}

}  // namespace

// sizeof covers a whole ring only while these members are arrays; as pointers they would be
// cleared for a few bytes. The write positions restart at 0 together with the contents.
void VarnholtPluginInstance::resetDryRings() noexcept {
    std::memset(dryRing32L, 0, sizeof dryRing32L);
    std::memset(dryRing32R, 0, sizeof dryRing32R);
    std::memset(dryRing64L, 0, sizeof dryRing64L);
    std::memset(dryRing64R, 0, sizeof dryRing64R);
    dryRing32Write = 0;
    dryRing64Write = 0;
}

// Clears the engine and the dry history together, so neither path can replay sound from before the
// reset. The bypass is snapped to its parameter, so no old crossfade carries on.
void VarnholtPluginInstance::idleReset() noexcept {
    engine.reset();
    snapBypassToParameter();
    resetDryRings();
}

void VarnholtPluginInstance::processAudio32(const float* inL, const float* inR, float* outL, float* outR,
                                            int32_t numInputChannels, int32_t numOutputChannels,
                                            int32_t numSamples) noexcept {
    processAudio(inL, inR, outL, outR, numInputChannels, numOutputChannels, numSamples);
}

void VarnholtPluginInstance::processAudio64(const double* inL, const double* inR, double* outL, double* outR,
                                            int32_t numInputChannels, int32_t numOutputChannels,
                                            int32_t numSamples) noexcept {
    processAudio(inL, inR, outL, outR, numInputChannels, numOutputChannels, numSamples);
}

template <typename Sample>
void VarnholtPluginInstance::processAudio(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                                          int32_t numInputChannels, int32_t numOutputChannels,
                                          int32_t numSamples) noexcept {
    // Only the left output is required. A missing right output selects the mono path below, and
    // missing inputs are read as silence.
    if (outL == nullptr || numOutputChannels <= 0 || numSamples <= 0) return;

    drainLockFreeUiGesturesOnAudioThread();
    // The flag is taken before the parameters are read. Writers store their values first and raise
    // the flag last, so a jump seen here goes with the new values.
    const bool jump = engineSnapPending.load() && engineSnapPending.exchange(false);
    engine.applyParams(engineParamsForAudio(), jump);

    // A gain of 0 is fully wet and 1 fully dry. The target is fixed for this call, while
    // bypassGain carries the fade over from one call to the next.
    bypassTarget = isBypassed() ? 1.0 : 0.0;
    bypassRamping = std::fabs(bypassTarget - bypassGain) > 1e-7;

    int32_t latency = engine.latencySamples;
    if (latency < 0) latency = 0;
    // The ring can look back at most kDryRingSize - 1 samples; a full ring length would wrap to
    // the sample just written.
    if (latency >= kDryRingSize) latency = kDryRingSize - 1;
    const bool delayDry = latency != 0 && paramValue[kParamZeroLatency].load() < 0.5;
    const bool useLeft = inL != nullptr && numInputChannels > 0;
    const bool useRight = inR != nullptr && numInputChannels > 1;
    // A host may pass the same buffer for both sides; writing them separately would leave only the
    // right channel, so they are averaged instead.
    const bool mono = outR == nullptr || outR == outL || numOutputChannels == 1;

    Sample* ringL;
    Sample* ringR;
    int32_t* ringWrite;
    if constexpr (std::is_same_v<Sample, float>) {
        ringL = dryRing32L;
        ringR = dryRing32R;
        ringWrite = &dryRing32Write;
    } else {
        ringL = dryRing64L;
        ringR = dryRing64R;
        ringWrite = &dryRing64Write;
    }

    // The bypass mix runs under the same flush-to-zero rule as the engine.
    dsp::DenormalFlushScope flushScope;
    for (int32_t offset = 0; offset < numSamples; offset += kMaxChunk) {
        const int32_t n = std::min(kMaxChunk, numSamples - offset);

        // Whole chunk read before any output is written: hosts may process in place.
        int32_t w = *ringWrite;
        for (int32_t i = 0; i < n; ++i) {
            const Sample l = useLeft ? finiteOrZero(inL[offset + i]) : Sample(0);
            // A missing right input repeats the left one, so a mono source feeds both engine sides
            // equally.
            const Sample r = useRight ? finiteOrZero(inR[offset + i]) : l;
            engineInL[i] = static_cast<float>(l);
            engineInR[i] = static_cast<float>(r);
            ringL[w] = l;
            ringR[w] = r;
            if (delayDry) {
                // The mask wraps negative positions too, provided the size is a power of two: with
                // w = 3 and a latency of 10, -7 becomes kDryRingSize - 7, the slot written ten
                // samples ago.
                const int32_t readIndex = (w - latency) & (kDryRingSize - 1);
                chunkDryL[i] = static_cast<double>(ringL[readIndex]);
                chunkDryR[i] = static_cast<double>(ringR[readIndex]);
            } else {
                chunkDryL[i] = static_cast<double>(l);
                chunkDryR[i] = static_cast<double>(r);
            }
            w = (w + 1) & (kDryRingSize - 1);
        }
        *ringWrite = w;

        Sample* dstL = outL + offset;
        Sample* dstR = mono ? nullptr : outR + offset;

        // Tested for each chunk, because a fade can settle inside the previous one. The ring above
        // is filled in every state, so the delayed dry signal is ready when a fade starts.
        if (!bypassRamping && bypassTarget >= 0.999) {
            // Fully bypassed and settled: the engine is not run, its state stands still.
            for (int32_t i = 0; i < n; ++i) {
                if (mono) {
                    dstL[i] = static_cast<Sample>((chunkDryL[i] + chunkDryR[i]) * 0.5);
                } else {
                    dstL[i] = static_cast<Sample>(chunkDryL[i]);
                    dstR[i] = static_cast<Sample>(chunkDryR[i]);
                }
            }
            continue;
        }

        engine.processBlock(engineInL, engineInR, engineOutL, engineOutR, n);

        // The engine output is already float, so the settled wet case is a plain copy. The 64-bit
        // entry reaches the same result through the mix below with g at 0.
        if constexpr (std::is_same_v<Sample, float>) {
            if (!bypassRamping && bypassGain <= 1e-6) {
                for (int32_t i = 0; i < n; ++i) {
                    if (mono) {
                        dstL[i] = (engineOutL[i] + engineOutR[i]) * 0.5f;
                    } else {
                        dstL[i] = engineOutL[i];
                        dstR[i] = engineOutR[i];
                    }
                }
                continue;
            }
        }

        for (int32_t i = 0; i < n; ++i) {
            double g = bypassTarget;
            if (bypassRamping) {
                // One-pole approach, one step per sample: with target 1, gain 0.5 and a
                // coefficient of 0.01 the next gain is 0.505. Such steps shrink without end, so
                // within 1e-6 the gain is set to the target and the fade ends.
                bypassGain += (bypassTarget - bypassGain) * bypassRampCoef;
                if (std::fabs(bypassTarget - bypassGain) <= std::max(std::fabs(bypassTarget), 1.0) * 1e-6) {
                    bypassGain = bypassTarget;
                    bypassRamping = false;
                }
                g = bypassGain;
            }
            // The 32-bit entry mixes in float, the 64-bit entry in double.
            const Sample gs = static_cast<Sample>(g);
            const Sample wetShare = Sample(1) - gs;
            const Sample l = wetShare * static_cast<Sample>(engineOutL[i]) + gs * static_cast<Sample>(chunkDryL[i]);
            const Sample r = wetShare * static_cast<Sample>(engineOutR[i]) + gs * static_cast<Sample>(chunkDryR[i]);
            if (mono) {
                dstL[i] = (l + r) * Sample(0.5);
            } else {
                dstL[i] = l;
                dstR[i] = r;
            }
        }
    }
}

}  // namespace varnholt::plugin
