// VarnholtVst3Component: object lifetime, the component side (buses,
// activation, state) and the processor side apart from `process`.
#include "host/varnholt_vst3.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/common/numeric.h"
#include "pluginterfaces/base/ibstream.h"
#include "dsp/engine/engine_params.h"
#include "host/varnholt_vst3_ids.h"
#include "host/vst3_text.h"

using namespace Steinberg;

namespace varnholt::host {

namespace {

// Translates the host's VST3 calls into calls on the embedded plug-in instance and turns
// exceptions from preparing, saving and loading into result codes. Set-up stores the sample rate,
// and activation prepares the instance again with it; both record the resulting latency as already
// heard, so that only a change at another time leads to a restart request. Such changes are
// noticed by main-thread calls or by a timer on the host's run loop, which lives from initialize
// to terminate.
bool sameId(const TUID a, const TUID b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// An arrangement is a bit set with one bit per speaker, so counting bits counts channels: stereo
// has two bits set and gives 2, mono has one and gives 1.
int32 channelsOf(Vst::SpeakerArrangement arr) {
  return static_cast<int32>(std::popcount(static_cast<std::uint64_t>(arr)));
}

// Allocation failure is the one way the instance can fail to prepare; it is
// reported as a result code, never thrown into the host.
template <class Fn>
tresult guarded(Fn&& fn) noexcept {
  try {
    fn();
    return kResultOk;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
}

constexpr std::size_t kStateBytes = plugin::VarnholtPluginInstance::kStateBlobSize;

// Often enough that a host sees an automated latency-mode switch within a
// few frames, rarely enough to cost nothing.
constexpr unsigned kLatencyPollMs = 50;

}  // namespace

// The latency is read in the body, not in an initializer, because it comes from instance_, which
// is declared last and so is constructed after latency_.
VarnholtVst3Component::VarnholtVst3Component() { latency_.heard(reportedLatency()); }

// The timer goes first because its callback uses this object and the handler. Both steps repeat
// what terminate does and cover a host that releases the object without calling it.
VarnholtVst3Component::~VarnholtVst3Component() {
  runLoop_.reset();
  releaseHandler();
}

bool VarnholtVst3Component::onMainThread() const noexcept {
  return mainThread_.load() == std::this_thread::get_id();
}

void VarnholtVst3Component::noteLatencyMaybeChanged() noexcept {
  // handler_ is a plain pointer, not an atomic, so the thread check has to come before it is read.
  if (onMainThread()) latency_.tellIfChanged(reportedLatency(), handler_);
}

// ---- FUnknown

tresult PLUGIN_API VarnholtVst3Component::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  void* answer = nullptr;
  // Several bases inherit FUnknown and two inherit IPluginBase, so a direct cast would be
  // ambiguous. Going through IComponent also gives the same FUnknown pointer every time, which
  // COM-style identity comparison relies on.
  if (sameId(iid, FUnknown::iid) || sameId(iid, IPluginBase::iid) || sameId(iid, Vst::IComponent::iid)) {
    answer = static_cast<Vst::IComponent*>(this);
  } else if (sameId(iid, Vst::IAudioProcessor::iid)) {
    answer = static_cast<Vst::IAudioProcessor*>(this);
  } else if (sameId(iid, Vst::IEditController::iid)) {
    answer = static_cast<Vst::IEditController*>(this);
  } else if (sameId(iid, Vst::IUnitInfo::iid)) {
    answer = static_cast<Vst::IUnitInfo*>(this);
  } else if (sameId(iid, Vst::IProcessContextRequirements::iid)) {
    answer = static_cast<Vst::IProcessContextRequirements*>(this);
  }
  *obj = answer;
  // By now the caller's pointer is null for an unknown id. Only a returned interface adds a
  // reference, which the caller must release.
  if (answer == nullptr) return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 PLUGIN_API VarnholtVst3Component::addRef() { return refCount_.fetch_add(1) + 1; }

uint32 PLUGIN_API VarnholtVst3Component::release() {
  // fetch_sub returns the old count, so only the call that takes it from 1 to 0 deletes. The
  // result is kept in a local because no member may be touched after that.
  const uint32 left = refCount_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

// ---- IPluginBase

tresult PLUGIN_API VarnholtVst3Component::initialize(FUnknown* context) {
  if (initialized_) return kResultOk;
  initialized_ = true;
  // Recorded before the timer is added, since its callback does nothing on a thread other than
  // this one.
  mainThread_.store(std::this_thread::get_id());
  // 48 kHz is a provisional rate that makes the instance usable early; setupProcessing prepares it
  // again with the host's rate.
  const tresult prepared = guarded([&] { instance_.prepare(48000.0); });
  latency_.heard(reportedLatency());
  if (Linux::IRunLoop* loop = Vst3HostRunLoop::queryHostRunLoop(context)) {
    // Without memory for the timer the main-thread calls still tell the host.
    guarded([&] {
      runLoop_ = std::make_unique<Vst3HostRunLoop>(loop);
      runLoop_->addTimer(kLatencyPollMs, [this] { noteLatencyMaybeChanged(); });
    });
    // Reached even when creating the timer failed, because guarded keeps the exception from
    // skipping this release.
    loop->release();
  }
  return prepared;
}

tresult PLUGIN_API VarnholtVst3Component::terminate() {
  // A repeated call does nothing, and clearing the flag lets the host initialize the same object
  // again.
  if (initialized_) {
    runLoop_.reset();
    releaseHandler();
    initialized_ = false;
  }
  return kResultOk;
}

void VarnholtVst3Component::releaseHandler() noexcept {
  if (handler_ != nullptr) {
    handler_->release();
    // Cleared so that terminate followed by the destructor releases the handler only once.
    handler_ = nullptr;
  }
}

// ---- IComponent

tresult PLUGIN_API VarnholtVst3Component::getControllerClassId(TUID) { return kNoInterface; }

tresult PLUGIN_API VarnholtVst3Component::setIoMode(Vst::IoMode) { return kResultOk; }

int32 PLUGIN_API VarnholtVst3Component::getBusCount(Vst::MediaType type, Vst::BusDirection) {
  return type == Vst::kAudio ? 1 : 0;
}

tresult PLUGIN_API VarnholtVst3Component::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                                     Vst::BusInfo& bus) {
  if (type != Vst::kAudio || index != 0) return kInvalidArgument;
  const bool input = dir == Vst::kInput;
  std::memset(&bus, 0, sizeof(bus));
  bus.mediaType = Vst::kAudio;
  bus.direction = dir;
  bus.channelCount = channelsOf(input ? inputArrangement_ : outputArrangement_);
  copyToString128(input ? "Audio Input" : "Audio Output", bus.name);
  bus.busType = Vst::kMain;
  bus.flags = Vst::BusInfo::kDefaultActive;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::getRoutingInfo(Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) {
  if (inInfo.mediaType != Vst::kAudio || inInfo.busIndex != 0) return kNotImplemented;
  outInfo.mediaType = Vst::kAudio;
  outInfo.busIndex = 0;
  outInfo.channel = inInfo.channel;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                                      TBool state) {
  if (type != Vst::kAudio || index != 0) return kInvalidArgument;
  (dir == Vst::kInput ? inputActive_ : outputActive_) = state != 0;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::setActive(TBool state) {
  if (!state) {
    // Deactivation resets the instance but keeps the sample rate, which the next activation uses.
    instance_.idleReset();
    return kResultOk;
  }
  const tresult prepared = guarded([&] { instance_.prepare(sampleRate_); });
  // Hosts read the latency on activation: a new rate needs no restart.
  latency_.heard(reportedLatency());
  return prepared;
}

tresult PLUGIN_API VarnholtVst3Component::getState(IBStream* stream) {
  if (stream == nullptr) return kInvalidArgument;
  std::uint8_t buffer[kStateBytes] = {};
  std::size_t size = 0;
  if (guarded([&] { size = instance_.saveState(buffer, sizeof buffer); }) != kResultOk || size == 0) {
    return kInternalError;
  }
  int32 written = 0;
  // A short write counts as failure, so the host isn't told that a truncated state was saved.
  if (stream->write(buffer, static_cast<int32>(size), &written) != kResultOk ||
      written != static_cast<int32>(size)) {
    return kInternalError;
  }
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::setState(IBStream* stream) {
  if (stream == nullptr) return kInvalidArgument;
  std::uint8_t buffer[kStateBytes] = {};
  std::size_t got = 0;
  // A stream may deliver fewer bytes than asked for, so reading goes on until the buffer is full
  // or a read fails or brings nothing. Bytes beyond kStateBytes are left unread.
  while (got < kStateBytes) {
    int32 n = 0;
    if (stream->read(buffer + got, static_cast<int32>(kStateBytes - got), &n) != kResultOk || n <= 0) break;
    // The count comes from the host's stream and is capped: with 100 bytes of room and a claim of
    // 120, got grows by 100 and never passes the buffer's end.
    got += static_cast<std::size_t>(n) <= kStateBytes - got ? static_cast<std::size_t>(n) : kStateBytes - got;
  }
  if (got == 0) return kResultOk;  // an empty stream: keep everything
  bool loaded = false;
  // A refused state returns before the program value and the latency notice are touched.
  if (guarded([&] { loaded = instance_.loadState(buffer, got); }) != kResultOk || !loaded) return kResultFalse;
  const int32 preset = dsp::clampValue<int32>(instance_.activeFactoryPreset.load(), 0, kLastProgram);
  // The cast forces a floating-point division: preset 0 gives 0.0 and kLastProgram gives 1.0.
  programNormalized_.store(static_cast<double>(preset) / kLastProgram);
  // The parameter flag travels in the same restart as the latency flag, so nothing is sent when
  // the latency is unchanged. On another thread the latency change waits for the next main-thread
  // check.
  if (onMainThread()) latency_.tellIfChanged(reportedLatency(), handler_, Vst::kParamValuesChanged);
  return kResultOk;
}

// ---- IAudioProcessor

tresult PLUGIN_API VarnholtVst3Component::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                             Vst::SpeakerArrangement* outputs, int32 numOuts) {
  if (inputs == nullptr || outputs == nullptr || numIns != 1 || numOuts != 1) return kResultFalse;
  const Vst::SpeakerArrangement in = inputs[0];
  const Vst::SpeakerArrangement out = outputs[0];
  const bool stereoStereo = in == Vst::SpeakerArr::kStereo && out == Vst::SpeakerArr::kStereo;
  const bool monoStereo = in == Vst::SpeakerArr::kMono && out == Vst::SpeakerArr::kStereo;
  const bool monoMono = in == Vst::SpeakerArr::kMono && out == Vst::SpeakerArr::kMono;
  // Stereo into mono is among the refused pairs. The members are written only after this test, so
  // a refusal keeps the previous arrangement.
  if (!stereoStereo && !monoStereo && !monoMono) return kResultFalse;
  inputArrangement_ = in;
  outputArrangement_ = out;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::getBusArrangement(Vst::BusDirection dir, int32 index,
                                                            Vst::SpeakerArrangement& arr) {
  if (index != 0) return kInvalidArgument;
  arr = dir == Vst::kInput ? inputArrangement_ : outputArrangement_;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == Vst::kSample32 || symbolicSampleSize == Vst::kSample64 ? kResultTrue : kResultFalse;
}

uint32 VarnholtVst3Component::reportedLatency() const noexcept {
  const int32 latency = instance_.reportedLatencySamples();
  // A negative value has to be caught before the cast, which would turn -1 into 4294967295.
  return latency > 0 ? static_cast<uint32>(latency) : 0;
}

uint32 PLUGIN_API VarnholtVst3Component::getLatencySamples() { return reportedLatency(); }

tresult PLUGIN_API VarnholtVst3Component::setupProcessing(Vst::ProcessSetup& setup) {
  // Written as a negated comparison so that a NaN rate is refused too.
  if (!(setup.sampleRate > 0.0) ||
      (setup.symbolicSampleSize != Vst::kSample32 && setup.symbolicSampleSize != Vst::kSample64)) {
    return kInvalidArgument;
  }
  sampleRate_ = setup.sampleRate;
  const tresult prepared = guarded([&] { instance_.prepare(sampleRate_); });
  // A set-up is followed by an activation, where hosts read the latency.
  latency_.heard(reportedLatency());
  return prepared;
}

tresult PLUGIN_API VarnholtVst3Component::setProcessing(TBool state) {
  if (!state) instance_.idleReset();
  return kResultOk;
}

uint32 PLUGIN_API VarnholtVst3Component::getTailSamples() {
  using plugin::kParamPreDelay;
  using plugin::kParamPreDelaySync;
  using plugin::kParamReverbDecay;
  using plugin::kParamRoutingMode;
  const double rate = instance_.sampleRate;
  double seconds = 0.15;  // the circuit alone rings only briefly
  // Routing mode 0 keeps the short tail: 0.15 s at 48 kHz is 7200 samples.
  if (dsp::roundHalfAwayToInt(instance_.getPlainParam(kParamRoutingMode)) != 0) {
    const int division = dsp::roundHalfAwayToInt(instance_.getPlainParam(kParamPreDelaySync));
    const double preDelayMs =
        division < 1 ? instance_.getPlainParam(kParamPreDelay)
                     : dsp::computeSyncedPreDelayMs(division, instance_.gestures.hostTempo.load());
    // The decay starts after the pre-delay, so the two add up: 2.5 s and 100 ms give 2.6 s, or
    // 124800 samples at 48 kHz.
    seconds = instance_.getPlainParam(kParamReverbDecay) + preDelayMs / 1000.0;
  }
  // The upper limit stays below the largest uint32, about 4.29e9, so the cast below can't
  // overflow.
  const double samples = dsp::clampValue(seconds * rate, 0.0, 2.0e9);
  return std::isfinite(samples) ? static_cast<uint32>(samples) : 0;
}

uint32 PLUGIN_API VarnholtVst3Component::getProcessContextRequirements() {
  // The tempo is needed for a pre-delay synced to a note division.
  return Vst::IProcessContextRequirements::kNeedTempo;
}

}  // namespace varnholt::host
