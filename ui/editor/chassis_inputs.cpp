/*
 * Turns raw parameter values into the choices and switches the painters use, and packs the inputs
 * into a byte key for spotting unchanged frames. The key is built from the resolved values, so
 * non-finite parameters count as 0 there too. An input that a painter starts to read must also
 * enter the key, or its changes would leave the old picture standing.
 */
#include "ui/editor/chassis_inputs.h"

#include <cmath>
#include <cstring>

namespace varnholt::ui::editor {
namespace {

int roundedChoice(double v) {
  if (!std::isfinite(v)) return 0;
  // Halves round away from zero, so 1.5 gives choice 2. The range is not limited here; code that
  // indexes a table with the result must clamp it.
  return static_cast<int>(std::lround(v));
}

template <typename T>
void append(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The length goes first so that neighbouring texts cannot run together: without it "ab" then "c"
// would give the same bytes as "a" then "bc".
void appendText(std::string& key, const std::string& s) {
  append(key, s.size());
  key += s;
}

}  // namespace

ResolvedInputs resolveInputs(const ChassisInputs& in) {
  ResolvedInputs r;
  if (!in.getPlainParam) return r;  // no slot: mode 2, circuit 0, all off
  for (std::uint32_t id = 0; id < r.plain.size(); ++id) {
    const double v = in.getPlainParam(id);
    r.plain[id] = std::isfinite(v) ? v : 0.0;
  }
  r.routingMode = roundedChoice(r.plain[0]);
  r.circuit = roundedChoice(r.plain[1]);
  r.levelMatch = r.plain[12] >= 0.5;
  r.zeroLatency = r.plain[13] >= 0.5;
  r.bypass = r.plain[14] >= 0.5;
  r.envTarget = roundedChoice(r.plain[18]);
  r.lfoWave = roundedChoice(r.plain[20]);
  r.lfoTarget = roundedChoice(r.plain[22]);
  r.syncDivision = roundedChoice(r.plain[24]);
  return r;
}

std::string chassisRedrawKey(const ChassisInputs& in, double pixelScale) {
  std::string key;
  key.reserve(512 + in.presetName.size() + in.guideText.size());
  append(key, pixelScale);
  // With no slot the routing mode is 2 but plain[0] stays 0, the same bytes as a slot reporting
  // mode 0; this flag tells the two apart.
  append(key, static_cast<bool>(in.getPlainParam));
  const ResolvedInputs r = resolveInputs(in);
  key.append(reinterpret_cast<const char*>(r.plain.data()), sizeof(double) * r.plain.size());
  const bool flags[] = {in.hasInstance, in.canUndo,      in.canRedo,      in.slotBActive,  in.mixLock,
                        in.presetDirty, in.favourite,    in.hintsOn,      in.zoomMenuOpen, in.langMenuOpen,
                        in.helpMenuOpen, in.fileDragOver};
  key.append(reinterpret_cast<const char*>(flags), sizeof flags);
  append(key, in.latencySamples);
  append(key, in.sampleRate);
  append(key, in.envValue);
  append(key, in.bPlusSagVolts);
  append(key, in.autoGainDb);
  key.append(reinterpret_cast<const char*>(in.targetNetMod.data()), sizeof(float) * in.targetNetMod.size());
  append(key, in.hoveredKnob);
  append(key, in.activeKnob);
  append(key, in.uiScale);
  append(key, in.language);
  const void* snapshot = in.canvasSnapshot.get();
  append(key, snapshot);
  appendText(key, in.presetName);
  appendText(key, in.guideText);
  return key;
}

}  // namespace varnholt::ui::editor
