#pragma once

// Everything one chassis draw reads, gathered once per frame so painters see a
// plain record and never touch the instance. GUI thread.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "i18n/ui_lang.h"
#include "ui/platform/image.h"

namespace varnholt::ui::editor {

struct ChassisInputs {
  // Plain parameter values; empty when there is no host slot (defaults apply:
  // routing mode 2, everything else 0).
  std::function<double(std::uint32_t)> getPlainParam;

  // Instance state; false/0 without an instance.
  bool hasInstance = false;
  bool canUndo = false;
  bool canRedo = false;
  bool slotBActive = false;
  bool mixLock = false;
  bool presetDirty = false;
  bool favourite = false;
  std::string presetName;  // display name (or the factory name at the current index)
  int latencySamples = 0;
  double sampleRate = 48000.0;

  // Telemetry fields the chassis draws.
  float envValue = 0.0f;
  float bPlusSagVolts = 0.0f;
  float autoGainDb = 0.0f;
  std::array<float, 6> targetNetMod{};

  // Editor state.
  bool hintsOn = false;
  int hoveredKnob = -1;
  int activeKnob = -1;  // being dragged
  bool zoomMenuOpen = false;
  bool langMenuOpen = false;
  bool helpMenuOpen = false;
  bool fileDragOver = false;
  std::string guideText;
  float uiScale = 1.0f;  // shown in the zoom pill
  i18n::UiLang language = i18n::UiLang::English;

  // Export only: the GPU canvas picture drawn over its rectangle.
  std::shared_ptr<const platform::Image> canvasSnapshot;
};

// The values the drawing derives from the inputs, read once.
struct ResolvedInputs {
  std::array<double, 30> plain{};
  int routingMode = 2;
  int circuit = 0;
  bool levelMatch = false;
  bool zeroLatency = false;
  bool bypass = false;
  int envTarget = 0;
  int lfoWave = 0;
  int lfoTarget = 0;
  int syncDivision = 0;
};

ResolvedInputs resolveInputs(const ChassisInputs& in);

// A byte string over everything the chassis draw reads: equal keys give equal
// pictures, so a frame whose key did not change need not be drawn again.
std::string chassisRedrawKey(const ChassisInputs& in, double pixelScale);

}  // namespace varnholt::ui::editor
