// A minimal host for tests of the built module: it loads the bundle through
// its entry points and drives instances only through the VST 3 interfaces.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "tools/vuru/plugin_module.h"
#include "tools/vuru/vst3_host_objects.h"

namespace vst3_test {

// The module under test (the bundle of this build), loaded once per program.
Steinberg::IPluginFactory* factory();
Steinberg::TUID& classId();

// One instance with all its interfaces, released at the end of the scope.
struct Instance {
  Instance();
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // initialize, setupProcessing, setActive(true), setProcessing(true).
  void start(double sampleRate = 48000.0, Steinberg::int32 sampleSize = Steinberg::Vst::kSample32,
             Steinberg::int32 maxBlock = 4096);
  // The plain value behind a parameter's current normalized value.
  double plain(Steinberg::Vst::ParamID id);
  void setPlain(Steinberg::Vst::ParamID id, double plain);
  std::string valueText(Steinberg::Vst::ParamID id);

  Steinberg::Vst::IComponent* component = nullptr;
  Steinberg::Vst::IAudioProcessor* processor = nullptr;
  Steinberg::Vst::IEditController* controller = nullptr;
  Steinberg::Vst::IUnitInfo* units = nullptr;
};

// Audio buffers for a run of process calls: planar, 32- or 64-bit.
struct Buffers {
  Buffers(int inChannels, int outChannels, int frames, bool wide = false);
  // Deterministic noise in every input channel.
  void fillNoise(std::uint32_t seed, double amplitude = 0.25);
  void fillOutputs(double value);
  // Processes frames [start, start + n) with the given changes.
  Steinberg::tresult process(Steinberg::Vst::IAudioProcessor* p, int start, int n,
                             Steinberg::Vst::IParameterChanges* changes = nullptr,
                             Steinberg::Vst::ProcessContext* context = nullptr);
  float out32(int channel, int frame) const;
  double out64(int channel, int frame) const;

  int frames;
  bool wide;
  std::vector<std::vector<float>> in32, outF;
  std::vector<std::vector<double>> in64, outD;
  // Per-call pointer arrays (offset into the planar buffers).
  std::vector<float*> inPtr32, outPtr32;
  std::vector<double*> inPtr64, outPtr64;
};

// The index of the first frame where two channels differ, or -1.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b);

// CRC-32 (IEEE, reflected) as the state blob uses.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length);

// State of an instance as bytes.
std::vector<std::uint8_t> stateOf(Steinberg::Vst::IComponent* component);

}  // namespace vst3_test
