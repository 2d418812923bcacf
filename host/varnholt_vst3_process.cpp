// VarnholtVst3Component::process: tempo, the sample-accurate split of a host
// block at parameter points, and the hand-over of each segment to the instance.
#include <cmath>

#include "host/varnholt_vst3.h"
#include "host/varnholt_vst3_ids.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

using namespace Steinberg;

namespace varnholt::host {

namespace {

// Queues split sample-accurately; any further queues apply after the block.
constexpr int32 kSplitQueues = 32;

// Reads just the point at count - 1, since no audio is rendered between the earlier ones: a queue
// holding 0.2, 0.5 and 0.9 applies 0.9 alone. A null or empty queue, or a failed read, changes
// nothing.
void applyLastPoint(VarnholtVst3Component& self, Vst::IParamValueQueue* queue) noexcept {
  if (queue == nullptr) return;
  const int32 count = queue->getPointCount();
  int32 offset = 0;
  Vst::ParamValue value = 0.0;
  if (count > 0 && queue->getPoint(count - 1, offset, value) == kResultOk) {
    self.applyIncomingVst3Param(queue->getParameterId(), value);
  }
}

// Ignores offsets and applies the points in queue order, so the last readable one sets the final
// value. `first` is the split loop's cursor: points below it are already consumed and must not be
// applied again.
void applyPointsFrom(VarnholtVst3Component& self, Vst::IParamValueQueue* queue, int32 first) noexcept {
  if (queue == nullptr) return;
  const Vst::ParamID id = queue->getParameterId();
  const int32 count = queue->getPointCount();
  for (int32 i = first; i < count; ++i) {
    int32 offset = 0;
    Vst::ParamValue value = 0.0;
    if (queue->getPoint(i, offset, value) == kResultOk) self.applyIncomingVst3Param(id, value);
  }
}

}  // namespace

tresult PLUGIN_API VarnholtVst3Component::process(Vst::ProcessData& data) {
  if (const Vst::ProcessContext* ctx = data.processContext; ctx != nullptr) {
    // A tempo outside 20 to 360 is dropped, not clamped: 400 posts nothing.
    if ((ctx->state & Vst::ProcessContext::kTempoValid) && std::isfinite(ctx->tempo) && ctx->tempo >= 20.0 &&
        ctx->tempo <= 360.0) {
      instance_.postHostTempo(ctx->tempo);
    }
  }
  Vst::IParameterChanges* changes = data.inputParameterChanges;
  // A null change list counts as zero queues, so no later loop dereferences `changes`.
  const int32 queueCount = changes != nullptr ? changes->getParameterCount() : 0;

  // No audio: the parameters still move, each to its last value.
  if (data.numSamples < 1 || data.numOutputs < 1 || data.outputs == nullptr) {
    for (int32 q = 0; q < queueCount; ++q) applyLastPoint(*this, changes->getParameterData(q));
    return kResultOk;
  }
  Vst::AudioBusBuffers& out = data.outputs[0];
  if (out.numChannels <= 0 || !outputActive_) return kResultOk;
  // A set flag tells the host that a channel is silent, so the flags are cleared before sound is
  // written.
  out.silenceFlags = 0;
  int inputChannels = 0;
  if (data.numInputs >= 1 && data.inputs != nullptr && inputActive_) {
    inputChannels = data.inputs[0].numChannels > 0 ? data.inputs[0].numChannels : 0;
  }

  // With 40 queues, 0 to 31 split the block and 32 to 39 wait until after the last segment.
  const int32 splitCount = queueCount < kSplitQueues ? queueCount : kSplitQueues;
  // Each split queue's next point is read once, when its turn comes: a
  // segment then looks at plain numbers, not at every queue through its
  // interface again.
  struct Pending {
    Vst::IParamValueQueue* queue = nullptr;
    Vst::ParamID id = 0;
    int32 points = 0;
    // Index of the next point not yet consumed; the pass after the block resumes from here.
    int32 cursor = 0;
    int32 offset = 0;
    Vst::ParamValue value = 0.0;
    // False when getPoint failed; the split loop then steps past the point without applying it.
    bool read = false;
  };
  Pending pending[kSplitQueues];
  auto fetch = [](Pending& p) noexcept {
    // An exhausted queue keeps its old offset and value, so the cursor must be checked before they
    // are used.
    if (p.cursor >= p.points) return;
    p.offset = 0;
    p.value = 0.0;
    p.read = p.queue->getPoint(p.cursor, p.offset, p.value) == kResultOk;
  };
  for (int32 q = 0; q < splitCount; ++q) {
    Pending& p = pending[q];
    p.queue = changes->getParameterData(q);
    // `points` stays 0 here, which makes the split loop pass over the missing queue.
    if (p.queue == nullptr) continue;
    p.id = p.queue->getParameterId();
    p.points = p.queue->getPointCount();
    fetch(p);
  }

  const int32 total = data.numSamples;
  const bool wide = data.symbolicSampleSize == Vst::kSample64;
  // Each pass applies the points due at `start`, then renders up to the nearest waiting point of
  // the split queues. With 256 samples and points at 0, 64, 64 and 200, the segments are 0-64,
  // 64-200 and 200-256, and both points at 64 apply before the second.
  for (int32 start = 0; start < total;) {
    int32 end = total;
    for (int32 q = 0; q < splitCount; ++q) {
      Pending& p = pending[q];
      while (p.cursor < p.points) {
        if (p.read && p.offset > start) {
          // A point at or past the block end, such as offset 256 of 256, doesn't shorten the
          // segment and is left for the final pass.
          if (p.offset < end) end = p.offset;
          break;  // this point waits for its segment
        }
        // Reached for offsets at or before `start`, so a point that is out of order applies late
        // instead of moving the split backwards.
        if (p.read) applyIncomingVst3Param(p.id, p.value);
        ++p.cursor;
        fetch(p);
      }
    }
    if (end <= start) break;
    // Without a first output channel there is nowhere to write: stop at once.
    const bool haveOutput = wide ? (out.channelBuffers64 != nullptr && out.channelBuffers64[0] != nullptr)
                                 : (out.channelBuffers32 != nullptr && out.channelBuffers32[0] != nullptr);
    if (!haveOutput) return kResultOk;
    renderSegment(data, inputChannels, start, end);
    start = end;
  }

  // Points at or after the block end, and every queue past the split limit.
  for (int32 q = 0; q < queueCount; ++q) {
    if (q < splitCount) {
      applyPointsFrom(*this, pending[q].queue, pending[q].cursor);
    } else {
      applyPointsFrom(*this, changes->getParameterData(q), 0);
    }
  }
  return kResultOk;
}

// Needs end > start and a non-null first output channel for the active sample size; process checks
// both before the call.
void VarnholtVst3Component::renderSegment(Vst::ProcessData& data, int inputChannels, int32 start,
                                          int32 end) noexcept {
  Vst::AudioBusBuffers& out = data.outputs[0];
  const Vst::AudioBusBuffers* in = inputChannels > 0 ? &data.inputs[0] : nullptr;
  const int32 outChannels = out.numChannels;
  const int32 n = end - start;
  // One body serves float and double; the sample type follows from the buffer pointers passed in.
  auto run = [&](auto** inBuffers, auto** outBuffers, auto process) {
    using Sample = std::remove_pointer_t<std::remove_reference_t<decltype(*outBuffers)>>;
    const Sample* inL = nullptr;
    const Sample* inR = nullptr;
    if (in != nullptr && inBuffers != nullptr) {
      inL = inBuffers[0] != nullptr ? inBuffers[0] + start : nullptr;
      // Mono input, or a missing second channel, feeds the left signal to both sides.
      inR = (inputChannels > 1 && inBuffers[1] != nullptr) ? inBuffers[1] + start : inL;
    }
    Sample* outL = outBuffers[0] + start;
    Sample* outR = nullptr;
    if (outChannels != 1 && outBuffers[1] != nullptr) outR = outBuffers[1] + start;
    process(inL, inR, outL, outR, n);
    // The instance gets two output channels at most. The others are zeroed for this segment's
    // range, and the segments together cover the block.
    for (int32 c = 2; c < outChannels; ++c) {
      if (outBuffers[c] == nullptr) continue;
      for (int32 i = 0; i < n; ++i) outBuffers[c][start + i] = 0;
    }
  };
  if (data.symbolicSampleSize == Vst::kSample64) {
    run(in ? in->channelBuffers64 : nullptr, out.channelBuffers64,
        [&](const double* inL, const double* inR, double* outL, double* outR, int32 count) {
          instance_.processAudio64(inL, inR, outL, outR, inputChannels, outChannels, count);
        });
  } else {
    run(in ? in->channelBuffers32 : nullptr, out.channelBuffers32,
        [&](const float* inL, const float* inR, float* outL, float* outR, int32 count) {
          instance_.processAudio32(inL, inR, outL, outR, inputChannels, outChannels, count);
        });
  }
}

}  // namespace varnholt::host
