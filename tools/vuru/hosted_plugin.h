// One plug-in instance driven through the VST 3 interfaces exactly as a DAW
// drives it: component and controller (one object or two, connected), bus
// arrangements, processing setup, state, parameters, programs and process
// calls with parameter queues and a process context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "tools/vuru/plugin_module.h"
#include "tools/vuru/vst3_host_objects.h"

namespace vuru {

struct FactoryDescription {
  std::string vendor, url, email;
  Steinberg::int32 flags = 0;
  int classCount = 0;
};

struct ClassDescription {
  std::string name, category, subCategories, vendor, version, sdkVersion;
  std::string cidHex;
  Steinberg::int32 cardinality = 0;
  Steinberg::uint32 classFlags = 0;
  Steinberg::TUID cid{};
};

struct ParameterDescription {
  Steinberg::Vst::ParamID id = 0;
  std::string title, shortTitle, units;
  Steinberg::int32 stepCount = 0;
  double defaultNormalized = 0.0;
  Steinberg::Vst::UnitID unitId = 0;
  Steinberg::int32 flags = 0;
};

struct ProgramEntry {
  std::string name, category;
};

struct ProgramList {
  Steinberg::Vst::ProgramListID id = -1;
  std::string name;
  std::vector<ProgramEntry> programs;
};

class HostedPlugin {
 public:
  // Instantiates the first audio-effect class of the module. Null and `error`
  // filled on failure.
  static std::unique_ptr<HostedPlugin> create(PluginModule& module, std::string& error);
  ~HostedPlugin();
  HostedPlugin(const HostedPlugin&) = delete;
  HostedPlugin& operator=(const HostedPlugin&) = delete;

  const FactoryDescription& factoryInfo() const { return factoryInfo_; }
  const ClassDescription& classInfo() const { return classInfo_; }
  const std::vector<ParameterDescription>& parameters() const { return parameters_; }
  Steinberg::Vst::IComponent* component() const { return component_; }
  Steinberg::Vst::IAudioProcessor* processor() const { return processor_; }
  Steinberg::Vst::IEditController* controller() const { return controller_; }
  ComponentHandler& handler() { return handler_; }

  // Parameters. Lookup is by title or short title (any letter case), or by id.
  const ParameterDescription* findParameter(const std::string& name) const;
  std::vector<std::string> closestParameterTitles(const std::string& name, std::size_t count) const;
  std::string valueText(Steinberg::Vst::ParamID id, double normalized) const;
  bool parseValue(Steinberg::Vst::ParamID id, const std::string& text, double& normalized) const;
  std::vector<std::string> choiceTexts(const ParameterDescription& p) const;
  // The plug-in's plain value (its own units, or a list index) for a normalized one.
  double plainValue(Steinberg::Vst::ParamID id, double normalized) const;
  // Sets a value on the controller and queues it for the processor's next block.
  void setParameter(Steinberg::Vst::ParamID id, double normalized);
  // Moves the queued values into `changes` at offset 0.
  void takePendingChanges(ParameterChanges& changes);
  // Hands the queued values to the processor in a call without audio, then
  // restarts the processor if the plug-in asked for that (its latency
  // changed), as a host does before it relies on the latency.
  void flushPendingChanges();

  // Programs, through the controller's unit information. Empty when none.
  ProgramList programList() const;
  const ParameterDescription* programChangeParameter() const;
  bool selectProgram(int index, std::string& error);

  // State: the component's blob, mirrored to a separate controller.
  bool loadState(const std::vector<std::uint8_t>& bytes, std::string& error);
  bool saveState(std::vector<std::uint8_t>& bytes, std::string& error);

  // Buses: the plug-in's main input and output channel counts after configure.
  // `fileChannels` is 1 or 2; the arrangement is negotiated as a host would.
  bool configure(int fileChannels, double sampleRate, int maxBlock, bool doublePrecision,
                 std::string& error);
  int inputChannels() const { return mainIn_; }
  int outputChannels() const { return mainOut_; }
  bool canProcess64() const;
  Steinberg::uint32 latencySamples() const { return processor_->getLatencySamples(); }
  Steinberg::uint32 tailSamples() const { return processor_->getTailSamples(); }
  void setTempo(double bpm) { tempo_ = bpm; }

  // Buffers for the main buses, sized at configure; fill the inputs, call
  // process, read the outputs.
  float* input32(int channel) { return inBuses_[0].ch32[static_cast<std::size_t>(channel)].data(); }
  double* input64(int channel) { return inBuses_[0].ch64[static_cast<std::size_t>(channel)].data(); }
  const float* output32(int channel) const {
    return outBuses_[0].ch32[static_cast<std::size_t>(channel)].data();
  }
  const double* output64(int channel) const {
    return outBuses_[0].ch64[static_cast<std::size_t>(channel)].data();
  }
  void process(int numSamples, Steinberg::Vst::IParameterChanges* changes);
  void stop();

 private:
  HostedPlugin() = default;
  bool instantiate(PluginModule& module, std::string& error);
  void readParameters();
  void honourRestartRequests();
  void syncControllerFromComponent();

  HostApplication hostApp_;
  ComponentHandler handler_;
  Steinberg::Vst::IComponent* component_ = nullptr;
  Steinberg::Vst::IAudioProcessor* processor_ = nullptr;
  Steinberg::Vst::IEditController* controller_ = nullptr;
  bool separateController_ = false;
  Steinberg::Vst::IConnectionPoint* componentConnection_ = nullptr;
  Steinberg::Vst::IConnectionPoint* controllerConnection_ = nullptr;
  FactoryDescription factoryInfo_;
  ClassDescription classInfo_;
  std::vector<ParameterDescription> parameters_;
  std::vector<std::pair<Steinberg::Vst::ParamID, double>> pending_;

  bool active_ = false;
  bool processing_ = false;
  bool double_ = false;
  double sampleRate_ = 48000.0;
  double tempo_ = 120.0;
  std::int64_t position_ = 0;
  int maxBlock_ = 0;
  int mainIn_ = 0;
  int mainOut_ = 0;
  // Every bus gets buffers; the non-main ones carry silence.
  struct BusBuffers {
    std::vector<std::vector<float>> ch32;
    std::vector<std::vector<double>> ch64;
    std::vector<float*> ptr32;
    std::vector<double*> ptr64;
  };
  std::vector<BusBuffers> inBuses_, outBuses_;
  std::vector<Steinberg::Vst::AudioBusBuffers> inBusData_, outBusData_;
  Steinberg::Vst::ProcessContext context_{};
  // Plug-ins may report parameter changes back; a host always offers the list.
  ParameterChanges outputChanges_{64, 64};
};

}  // namespace vuru
