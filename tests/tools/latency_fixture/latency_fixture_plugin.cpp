// A small VST 3 effect for host tests whose latency follows its program the
// way many plug-ins' does: the controller only records a program change, the
// processor takes it in process(), asks the host to restart, and reports the
// new latency once it is activated again. Its audio is the input delayed by
// exactly the latency it reports.
#include <array>
#include <atomic>
#include <cstring>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"

using namespace Steinberg;

namespace {

// A single parameter, a single list and two programs tie the VST units together: the parameter
// carries the list's selection, and the list id links the root unit to its program names.
constexpr Vst::ParamID kProgramParam = 0;
constexpr Vst::ProgramListID kProgramList = 1;
constexpr const char* kProgramNames[] = {"Look-ahead", "Zero latency"};
// Indexed by program number in step with kProgramNames. No entry may exceed kMaxDelay, because the
// ring holds just that many past samples plus the current one.
constexpr uint32 kProgramLatency[] = {64, 0};
constexpr int kMaxDelay = 64;
const FUID kClassId(0x4C415446, 0x49585455, 0x52453031, 0x00000001);

// Widens plain ASCII text to the 16-bit strings VST uses. At most 127 characters are copied, so
// the terminating zero still fits in the 128 slots when the text is longer.
void copyTo128(const char* text, Vst::String128 out) {
  std::size_t i = 0;
  for (; text[i] != 0 && i < 127; ++i) out[i] = static_cast<Vst::TChar>(text[i]);
  out[i] = 0;
}

int programOf(double normalized) { return normalized >= 0.5 ? 1 : 0; }

// One object serves as both component and controller, yet the two halves keep separate program
// state. setParamNormalized() touches controllerValue_, process() sets processorProgram_, and
// setActive(true) turns that into activeLatency_. A host that skips any of these steps keeps
// seeing the old latency.
class Fixture final : public Vst::IComponent, public Vst::IAudioProcessor, public Vst::IEditController,
                      public Vst::IUnitInfo {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    FUnknown* found = nullptr;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual(iid, Vst::IComponent::iid)) {
      // FUnknown and IPluginBase are reachable through several bases, so a cast straight to them
      // would be ambiguous. Going through IComponent for both also gives the same FUnknown pointer
      // at each query, which COM-style identity checks depend on.
      found = static_cast<Vst::IComponent*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Vst::IAudioProcessor::iid)) {
      found = static_cast<Vst::IAudioProcessor*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Vst::IEditController::iid)) {
      found = static_cast<Vst::IEditController*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Vst::IUnitInfo::iid)) {
      found = static_cast<Vst::IUnitInfo*>(this);
    }
    *obj = found;
    // An unknown interface leaves *obj null and takes no reference; a successful query hands the
    // caller one that it must release.
    if (found == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
  }
  uint32 PLUGIN_API addRef() override { return ++refs_; }
  uint32 PLUGIN_API release() override {
    // The result of the atomic decrement is kept in a local, since refs_ may no longer be read
    // once the object has deleted itself.
    const uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IPluginBase
  tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
  tresult PLUGIN_API terminate() override {
    // Drops the reference held on the host's handler, so the host and the plug-in do not keep each
    // other alive after termination.
    setComponentHandler(nullptr);
    return kResultOk;
  }

  // IComponent
  tresult PLUGIN_API getControllerClassId(TUID) override { return kNotImplemented; }
  tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kResultOk; }
  // One audio bus in each direction and no event buses.
  int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection) override { return type == Vst::kAudio ? 1 : 0; }
  tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override {
    if (type != Vst::kAudio || index != 0) return kInvalidArgument;
    std::memset(&bus, 0, sizeof bus);
    bus.mediaType = Vst::kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    copyTo128(dir == Vst::kInput ? "In" : "Out", bus.name);
    bus.busType = Vst::kMain;
    bus.flags = Vst::BusInfo::kDefaultActive;
    return kResultOk;
  }
  tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
  tresult PLUGIN_API activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override { return kResultOk; }
  // Activation is the only point where a new program reaches the reported latency and the delay.
  // With program 1 pending, activeLatency_ goes from 64 to 0 here. Deactivation changes nothing,
  // so the old latency is still reported until the next activation.
  tresult PLUGIN_API setActive(TBool state) override {
    if (state) {
      activeLatency_ = kProgramLatency[processorProgram_];
      // Clears the history so that sound from before the restart cannot come out of the delay
      // line.
      ring_ = {};
      write_ = 0;
    }
    return kResultOk;
  }
  tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
  tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }

  // IAudioProcessor
  tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* ins, int32 numIns, Vst::SpeakerArrangement* outs,
                                        int32 numOuts) override {
    // The bus counts are tested first, so ins[0] and outs[0] are read only when there is one entry
    // on each side. Anything but stereo in and stereo out is turned down.
    return numIns == 1 && numOuts == 1 && ins[0] == Vst::SpeakerArr::kStereo && outs[0] == Vst::SpeakerArr::kStereo
               ? kResultTrue
               : kResultFalse;
  }
  tresult PLUGIN_API getBusArrangement(Vst::BusDirection, int32 index, Vst::SpeakerArrangement& arr) override {
    if (index != 0) return kInvalidArgument;
    arr = Vst::SpeakerArr::kStereo;
    return kResultOk;
  }
  tresult PLUGIN_API canProcessSampleSize(int32 size) override {
    return size == Vst::kSample32 ? kResultTrue : kResultFalse;
  }
  // Reports the latency taken at the last activation, not that of a program still waiting. Before
  // the first activation it is 64, the value for program 0.
  uint32 PLUGIN_API getLatencySamples() override { return activeLatency_; }
  tresult PLUGIN_API setupProcessing(Vst::ProcessSetup&) override { return kResultOk; }
  tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
  tresult PLUGIN_API process(Vst::ProcessData& data) override {
    // Parameter changes are handled before the sample count is looked at, so a call that carries
    // changes but no audio still switches the program.
    if (Vst::IParameterChanges* changes = data.inputParameterChanges) {
      for (int32 q = 0; q < changes->getParameterCount(); ++q) {
        Vst::IParamValueQueue* queue = changes->getParameterData(q);
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        // Only the last point of the queue counts and its sample offset is ignored: the program
        // applies to the whole block. Empty queues, other parameters and failed reads leave the
        // program as it was.
        if (queue == nullptr || queue->getParameterId() != kProgramParam || queue->getPointCount() < 1 ||
            queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultOk) {
          continue;
        }
        processorProgram_ = programOf(value);
        // The comparison is with the active latency, not the previous program. Going from program
        // 0 to 1 while 64 is active asks for a restart; going back to 0 before the host has
        // restarted does not, because 64 matches again. Until reactivation the audio keeps its old
        // delay.
        if (kProgramLatency[processorProgram_] != activeLatency_ && handler_ != nullptr) {
          handler_->restartComponent(Vst::kLatencyChanged);
        }
      }
    }
    if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1) return kResultOk;
    for (int32 i = 0; i < data.numSamples; ++i) {
      for (int c = 0; c < 2; ++c) {
        // The input is stored before the output is read, so zero latency can return the current
        // sample, and a host may use one buffer for both input and output.
        ring_[static_cast<std::size_t>(c)][static_cast<std::size_t>(write_)] = data.inputs[0].channelBuffers32[c][i];
        // Adding the ring size of 65 keeps the dividend positive before the modulo. With latency
        // 64 and write_ 64, read is (64 - 64 + 65) % 65 = 0, the sample stored 64 steps earlier.
        // With latency 0, read equals write_.
        const int read = (write_ - static_cast<int>(activeLatency_) + kMaxDelay + 1) % (kMaxDelay + 1);
        data.outputs[0].channelBuffers32[c][i] = ring_[static_cast<std::size_t>(c)][static_cast<std::size_t>(read)];
      }
      // Advances once per frame, after both channels have used the same position.
      write_ = (write_ + 1) % (kMaxDelay + 1);
    }
    return kResultOk;
  }
  uint32 PLUGIN_API getTailSamples() override { return 0; }

  // IEditController
  tresult PLUGIN_API setComponentState(IBStream*) override { return kResultOk; }
  int32 PLUGIN_API getParameterCount() override { return 1; }
  tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override {
    if (index != 0) return kInvalidArgument;
    // The zeroed fields matter too: the default value 0 selects program 0, matching the initial
    // state of both halves, and unit id 0 is the root unit that owns the program list.
    std::memset(&info, 0, sizeof info);
    info.id = kProgramParam;
    copyTo128("Program", info.title);
    // One step means two values, 0 and 1, one for each program.
    info.stepCount = 1;
    info.flags = Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsList;
    return kResultOk;
  }
  tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue value, Vst::String128 text) override {
    if (id != kProgramParam) return kInvalidArgument;
    copyTo128(kProgramNames[programOf(value)], text);
    return kResultOk;
  }
  tresult PLUGIN_API getParamValueByString(Vst::ParamID, Vst::TChar*, Vst::ParamValue&) override { return kResultFalse; }
  // The plain value is the program index, so 0.7 becomes 1. With two programs, index and
  // normalized value coincide, and the reverse conversion uses the same threshold.
  Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID, Vst::ParamValue v) override { return programOf(v); }
  Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID, Vst::ParamValue v) override { return v >= 0.5 ? 1 : 0; }
  Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID) override { return controllerValue_; }
  tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override {
    if (id != kProgramParam) return kInvalidArgument;
    controllerValue_ = value;  // the processor hears of it in process()
    return kResultOk;
  }
  tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override {
    // The new handler is retained before the old one is released, so passing the same handler
    // twice cannot drop its last reference in between. Null just clears the stored handler.
    if (handler != nullptr) handler->addRef();
    if (handler_ != nullptr) handler_->release();
    handler_ = handler;
    return kResultOk;
  }
  IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

  // IUnitInfo
  int32 PLUGIN_API getUnitCount() override { return 1; }
  tresult PLUGIN_API getUnitInfo(int32 index, Vst::UnitInfo& info) override {
    if (index != 0) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.id = Vst::kRootUnitId;
    info.parentUnitId = Vst::kNoParentUnitId;
    // This link lets a host find the names behind the program-change parameter.
    info.programListId = kProgramList;
    copyTo128("Root", info.name);
    return kResultOk;
  }
  int32 PLUGIN_API getProgramListCount() override { return 1; }
  tresult PLUGIN_API getProgramListInfo(int32 index, Vst::ProgramListInfo& info) override {
    if (index != 0) return kInvalidArgument;
    info.id = kProgramList;
    copyTo128("Programs", info.name);
    info.programCount = 2;
    return kResultOk;
  }
  tresult PLUGIN_API getProgramName(Vst::ProgramListID list, int32 index, Vst::String128 name) override {
    if (list != kProgramList || index < 0 || index > 1) return kInvalidArgument;
    copyTo128(kProgramNames[index], name);
    return kResultOk;
  }
  tresult PLUGIN_API getProgramInfo(Vst::ProgramListID, int32, Vst::CString, Vst::String128) override {
    return kResultFalse;
  }
  tresult PLUGIN_API hasProgramPitchNames(Vst::ProgramListID, int32) override { return kResultFalse; }
  tresult PLUGIN_API getProgramPitchName(Vst::ProgramListID, int32, int16, Vst::String128) override {
    return kResultFalse;
  }
  Vst::UnitID PLUGIN_API getSelectedUnit() override { return Vst::kRootUnitId; }
  tresult PLUGIN_API selectUnit(Vst::UnitID) override { return kResultOk; }
  tresult PLUGIN_API getUnitByBus(Vst::MediaType, Vst::BusDirection, int32, int32, Vst::UnitID&) override {
    return kResultFalse;
  }
  tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*) override { return kResultFalse; }

 private:
  // Private, so that an instance can end only through release().
  ~Fixture() = default;
  std::atomic<uint32> refs_{1};
  Vst::IComponentHandler* handler_ = nullptr;
  double controllerValue_ = 0.0;
  int processorProgram_ = 0;
  uint32 activeLatency_ = kProgramLatency[0];
  // One slot more than the longest delay: with 64 slots, a delay of 64 would land on the sample
  // just written.
  std::array<std::array<float, kMaxDelay + 1>, 2> ring_{};
  int write_ = 0;
};

// Lives for as long as the module is loaded, so its reference counts are constant and
// queryInterface() need not add one.
class Factory final : public IPluginFactory {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid)) {
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
    *info = PFactoryInfo();
    std::strcpy(info->vendor, "vuru tests");
    return kResultOk;
  }
  int32 PLUGIN_API countClasses() override { return 1; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
    if (index != 0) return kInvalidArgument;
    *info = PClassInfo();
    kClassId.toTUID(info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    std::strcpy(info->category, kVstAudioEffectClass);
    std::strcpy(info->name, "Latency Fixture");
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
    *obj = nullptr;
    // *obj has already been set to null, so a caller asking for an unknown class does not keep a
    // stale pointer.
    if (!FUnknownPrivate::iidEqual(cid, kClassId.toTUID())) return kInvalidArgument;
    auto* fixture = new Fixture;
    const tresult result = fixture->queryInterface(iid, obj);
    // Gives up the reference from construction. After a successful query the count goes 1, 2, 1
    // and the caller owns the object; after a failed one it goes from 1 to 0 and the fixture
    // deletes itself.
    fixture->release();
    return result;
  }
};

Factory gFactory;

}  // namespace

extern "C" {
// The symbol a VST 3 host looks up after loading the module. ModuleEntry and ModuleExit are the
// Linux load and unload hooks, and there is nothing to set up or tear down.
SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory() { return &gFactory; }
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) { return true; }
SMTG_EXPORT_SYMBOL bool ModuleExit() { return true; }
}
