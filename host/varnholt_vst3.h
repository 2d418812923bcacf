// The one object a host creates from the factory: audio processor component,
// edit controller, unit and program-list provider and process-context
// requirements in one, so host controller calls and the audio thread share the
// very same parameter values inside the embedded plug-in instance.
//
// Threads: process runs on the host's audio thread; everything else on the
// main thread and may overlap process. The object keeps no lock of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "host/latency_change_notice.h"
#include "host/vst3_host_run_loop.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "plugin/varnholt_plugin_instance.h"

namespace varnholt::host {

class alignas(64) VarnholtVst3Component final : public Steinberg::Vst::IComponent,
                                                public Steinberg::Vst::IAudioProcessor,
                                                public Steinberg::Vst::IEditController,
                                                public Steinberg::Vst::IUnitInfo,
                                                public Steinberg::Vst::IProcessContextRequirements {
 public:
  VarnholtVst3Component();
  ~VarnholtVst3Component();
  VarnholtVst3Component(const VarnholtVst3Component&) = delete;
  VarnholtVst3Component& operator=(const VarnholtVst3Component&) = delete;

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPluginBase (shared by the component and controller sides)
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // IComponent
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                               Steinberg::Vst::RoutingInfo& outInfo) override;
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  // Shared by the component and controller sides: there is one state.
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

  // IAudioProcessor
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                   Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // IProcessContextRequirements
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

  // IEditController
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                               Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                   Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // IUnitInfo
  Steinberg::int32 PLUGIN_API getUnitCount() override { return 1; }
  Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
  Steinberg::int32 PLUGIN_API getProgramListCount() override { return 1; }
  Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex,
                                                   Steinberg::Vst::ProgramListInfo& info) override;
  Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                               Steinberg::Vst::CString attributeId,
                                               Steinberg::Vst::String128 attributeValue) override;
  Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID, Steinberg::int32) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID, Steinberg::int32,
                                                    Steinberg::int16, Steinberg::Vst::String128) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override { return 0; }
  Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
  Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 busIndex, Steinberg::int32 channel,
                                             Steinberg::Vst::UnitID& unitId) override;
  Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32, Steinberg::int32, Steinberg::IBStream*) override {
    return Steinberg::kNotImplemented;
  }

  // Parameter points applied outside the sample-accurate split, and host edits.
  void applyIncomingVst3Param(Steinberg::Vst::ParamID id, double normalized) noexcept;
  // Sends every parameter's current value to the host as one edit gesture each.
  void syncAllParamsToHost();
  // Selects a factory program from the normalized value of parameter 1000.
  // Lock-free: runs on either thread.
  void applyProgramChange(double normalized) noexcept;

  // Tells the host, once, when the latency it reports differs from the one
  // the host last heard (see LatencyChangeNotice). Call it on the main thread
  // after anything that may have changed Zero-Latency Live or the rate, e.g.
  // the editor's whole-record loads; calls from other threads do nothing and
  // leave the change to the next main-thread call or run-loop tick.
  void noteLatencyMaybeChanged() noexcept;

  plugin::VarnholtPluginInstance& instance() noexcept { return instance_; }
  // The host's handler, null until the host sets one.
  Steinberg::Vst::IComponentHandler* componentHandler() const noexcept { return handler_; }

 private:
  Steinberg::uint32 reportedLatency() const noexcept;
  void releaseHandler() noexcept;
  void renderSegment(Steinberg::Vst::ProcessData& data, int inputChannels, Steinberg::int32 start,
                     Steinberg::int32 end) noexcept;

  bool onMainThread() const noexcept;

  std::atomic<Steinberg::uint32> refCount_{1};
  std::atomic<double> programNormalized_{0.0};
  bool initialized_ = false;
  bool inputActive_ = true;
  bool outputActive_ = true;
  Steinberg::Vst::SpeakerArrangement inputArrangement_ = Steinberg::Vst::SpeakerArr::kStereo;
  Steinberg::Vst::SpeakerArrangement outputArrangement_ = Steinberg::Vst::SpeakerArr::kStereo;
  double sampleRate_ = 48000.0;
  Steinberg::Vst::IComponentHandler* handler_ = nullptr;
  // The thread the host initializes the component on: its main thread.
  std::atomic<std::thread::id> mainThread_{std::this_thread::get_id()};
  LatencyChangeNotice latency_;
  // The host's run loop when its context offers one: a tick tells latency
  // changes made on the audio thread while no other main-thread call comes.
  std::unique_ptr<Vst3HostRunLoop> runLoop_;
  plugin::VarnholtPluginInstance instance_;
};

}  // namespace varnholt::host
