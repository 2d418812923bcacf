// Parameter automation from the command line ("Dry / Wet Mix:0s=0%,4s=100%"),
// delivered to the plug-in as sample-accurate points in its parameter queues.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pluginterfaces/vst/vsttypes.h"
#include "tools/vuru/vst3_host_objects.h"

namespace vuru {

struct AutomationText {
  std::string parameter;
  std::vector<std::pair<std::string, std::string>> points;  // time text, value text
};

// Splits NAME:TIME=VALUE,TIME=VALUE. Values may contain ':' and ',' as long
// as what follows a ',' does not look like a new TIME=.
bool parseAutomationText(const std::string& text, AutomationText& out, std::string& error);

// "4s", "4", "250ms", "1000smp" as a sample position at `sampleRate`; times
// after `lastSample` (the end of the render) are an error.
bool parseTimeToSamples(const std::string& text, double sampleRate, std::int64_t lastSample, std::int64_t& samples,
                        std::string& error);

struct AutomationPoint {
  std::int64_t sample;
  double value;  // normalized
};

// One automated parameter. Between points the normalized value moves in a
// straight line; two points at the same time make a step.
class AutomationLane {
 public:
  AutomationLane(Steinberg::Vst::ParamID id, std::vector<AutomationPoint> points);
  Steinberg::Vst::ParamID id() const { return id_; }
  double valueAt(std::int64_t sample) const;
  // Adds this lane's points for the block [start, start + length) to `changes`:
  // the breakpoints at their exact sample, ramps every `rampStep` samples, and
  // only values that differ from the last one sent.
  void addBlockPoints(std::int64_t start, int length, int rampStep, ParameterChanges& changes);

 private:
  Steinberg::Vst::ParamID id_;
  std::vector<AutomationPoint> points_;
  bool sentAny_ = false;
  double lastSent_ = 0.0;
};

inline constexpr int kAutomationRampStep = 32;

}  // namespace vuru
