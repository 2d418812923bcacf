// VarnholtVst3Component as edit controller and program-list provider: the 30
// table parameters plus the program-change parameter 1000, value texts both
// ways, host edits, and the factory bank as the program list.
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/common/numeric.h"
#include "host/varnholt_vst3.h"
#include "host/varnholt_vst3_plug_view.h"
#include "host/varnholt_vst3_ids.h"
#include "host/vst3_text.h"
#include "plugin/parameter_table.h"
#include "presets/factory_presets.h"
#include "presets/preset_category.h"

using namespace Steinberg;

namespace varnholt::host {

namespace {

using plugin::kNumParameters;

// ParamID is unsigned, so the upper bound alone covers the table; id 1000 falls outside it and
// each caller has to test for it separately.
bool isTableId(Vst::ParamID id) { return id < kNumParameters; }

// Program index of a normalized value of parameter 1000.
int32 programIndexOf(double normalized) {
  if (!(normalized > 0.0)) return 0;  // negative or NaN
  const double capped = normalized < 1.0 ? normalized : 1.0;
  // Rounds to the nearest of the 72 programs, so the i / 71 that other methods hand out comes back
  // as i. Halfway values go up: 0.5 * 71 = 35.5 gives program 36.
  return dsp::clampValue<int32>(dsp::roundHalfAwayToInt(capped * kLastProgram), 0, kLastProgram);
}

// Clamps instead of failing, so -1 yields program 0 and 72 yields program 71; methods that must
// refuse a bad index check it before calling.
const plugin::FactoryPreset& programAt(int32 index) {
  return plugin::getFactoryPresets()[static_cast<std::size_t>(dsp::clampValue<int32>(index, 0, kLastProgram))];
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A whole decimal integer with an optional sign and surrounding blanks: "12",
// " -4 ". "0x1A", "1e" or "7.5" are refused rather than read as their first digits.
bool readProgramNumber(const char* text, long& number) {
  const char* p = text;
  while (isBlank(*p)) ++p;
  // from_chars accepts a minus but no plus, so a plus is stepped over here. "+-5" is refused at
  // this point, since the remaining "-5" would otherwise parse.
  if (*p == '+' && *++p == '-') return false;
  const char* end = p + std::strlen(p);
  const auto [next, ec] = std::from_chars(p, end, number);
  // Nothing was consumed: the text is empty, blank, or has no digit after its sign, as in "+ 5".
  if (next == p) return false;
  // On overflow from_chars leaves number untouched but still moves next past the digits. The
  // nearest end of the program range stands in, so a huge number selects program 71 and a hugely
  // negative one program 0.
  if (ec == std::errc::result_out_of_range) number = *p == '-' ? 0 : kLastProgram;
  // Only blanks may follow the digits. This is what rejects "0x1A", where parsing stops after the
  // 0, and "7.5", where it stops at the point.
  for (const char* q = next; q < end; ++q) {
    if (!isBlank(*q)) return false;
  }
  return true;
}

}  // namespace

// ---- host edits and programs

void VarnholtVst3Component::applyIncomingVst3Param(Vst::ParamID id, double normalized) noexcept {
  // Ids that are neither in the table nor the program parameter are ignored. Unlike
  // setParamNormalized, this path does not call noteLatencyMaybeChanged; a latency change made
  // here waits for the next caller that does, such as getParamNormalized or the open editor's
  // timer.
  if (isTableId(id)) {
    instance_.setNormalizedParam(id, normalized);
  } else if (id == kProgramChangeId) {
    applyProgramChange(normalized);
  }
}

void VarnholtVst3Component::applyProgramChange(double normalized) noexcept {
  // Any non-finite value selects program 0, so positive infinity does not clamp to the last
  // program.
  const double value = std::isfinite(normalized) ? dsp::clampValue(normalized, 0.0, 1.0) : 0.0;
  // Stored before the early return below, so getParamNormalized gives back the value the host sent
  // even when it maps to the program already active.
  programNormalized_.store(value);
  const int32 index = programIndexOf(value);
  const int32 active = dsp::clampValue<int32>(instance_.activeFactoryPreset.load(), 0, kLastProgram);
  // Reloading the active program would throw away the user's edits. Values that round to the same
  // index count as a repeat: 0.5 and 0.505 both give 36, so the second one changes nothing but
  // programNormalized_. The editor's loadPreset callback also relies on this to avoid a second
  // load.
  if (index == active) return;
  instance_.selectFactoryProgram(index);
  // The program brings its sound, not the host-facing switches: latency mode
  // and bypass stay, and the mix lock keeps its five values.
  dsp::VarnholtParams record = programAt(index).record;
  // The bank record carries its own latency flag, so the instance's current one replaces it before
  // the load. Bypass is not taken from the record and goes to loadFromEngineParams as a separate
  // argument.
  record.zeroLatencyLiveMode = instance_.getPlainParam(plugin::kParamZeroLatency) >= 0.5;
  record = instance_.withMixLockApplied(record);
  instance_.loadFromEngineParams(record, instance_.getPlainParam(plugin::kParamMasterBypass) >= 0.5);
  instance_.presetDirty.store(false);
  instance_.engineSnapPending.store(true);
}

// Reports the values the instance holds now, so call it after a load, not before. Each table
// parameter gets a complete begin, perform and end gesture; the program parameter is not among
// them.
void VarnholtVst3Component::syncAllParamsToHost() {
  if (handler_ == nullptr) return;
  for (Vst::ParamID id = 0; id < kNumParameters; ++id) {
    const double normalized = plugin::plainToNormalized(id, instance_.getPlainParam(id));
    handler_->beginEdit(id);
    handler_->performEdit(id, normalized);
    handler_->endEdit(id);
  }
}

// ---- IEditController

tresult PLUGIN_API VarnholtVst3Component::setComponentState(IBStream* state) { return setState(state); }

// The extra one is the program parameter, which takes the last index, directly after the table
// rows.
int32 PLUGIN_API VarnholtVst3Component::getParameterCount() { return static_cast<int32>(kNumParameters) + 1; }

tresult PLUGIN_API VarnholtVst3Component::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info) {
  // An index equal to kNumParameters is valid and means the program parameter, hence the
  // comparison with > and not >=.
  if (paramIndex < 0 || paramIndex > static_cast<int32>(kNumParameters)) return kInvalidArgument;
  std::memset(&info, 0, sizeof(info));
  info.unitId = Vst::kRootUnitId;
  if (paramIndex == static_cast<int32>(kNumParameters)) {
    info.id = kProgramChangeId;
    copyToString128("Program", info.title);
    copyToString128("Prog", info.shortTitle);
    copyToString128("", info.units);
    // VST 3 counts steps between states, not the states themselves: 72 programs make 71 steps.
    info.stepCount = kLastProgram;
    info.defaultNormalizedValue = 0.0;
    info.flags = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsList |
                 Vst::ParameterInfo::kIsProgramChange;
    return kResultOk;
  }
  // The row is found by position, but the host is given row.id and uses that from then on. Row ids
  // must therefore stay below kNumParameters, or isTableId would turn them away in the other
  // methods.
  const plugin::ParameterMetadata& row = plugin::getParameterMetadata()[static_cast<std::size_t>(paramIndex)];
  info.id = row.id;
  copyToString128(row.name, info.title);
  copyToString128(row.shortName, info.shortTitle);
  copyToString128(row.unit, info.units);
  info.stepCount = row.steps;
  info.defaultNormalizedValue = plugin::plainToNormalized(row.id, row.defaultValue);
  info.flags = Vst::ParameterInfo::kCanAutomate;
  // By the VST 3 convention 0 steps is continuous and 1 step is a switch, so only parameters with
  // three or more states are marked as lists.
  if (row.steps >= 2) info.flags |= Vst::ParameterInfo::kIsList;
  if (row.isBypass) info.flags |= Vst::ParameterInfo::kIsBypass;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                                Vst::String128 string) {
  // A null string is accepted for the program parameter and simply gets no text, while a table
  // parameter refuses it below.
  if (id == kProgramChangeId) {
    if (string != nullptr) copyToString128(programAt(programIndexOf(valueNormalized)).name, string);
    return kResultOk;
  }
  if (!isTableId(id)) return kInvalidArgument;
  if (string == nullptr) return kInvalidArgument;
  char text[128];
  plugin::formatPlainValueText(id, plugin::normalizedToPlain(id, valueNormalized), text, sizeof text);
  copyToString128(text, string);
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                                Vst::ParamValue& valueNormalized) {
  if (string == nullptr) return kInvalidArgument;
  char text[128];
  narrowFromString128(string, text, sizeof text);
  if (id == kProgramChangeId) {
    // Names are compared first, exactly and with case, so a program whose name is a number would
    // win over the number's meaning. With equal names the lowest index is returned.
    for (int32 i = 0; i < kProgramCount; ++i) {
      if (std::strcmp(text, programAt(i).name) == 0) {
        valueNormalized = static_cast<double>(i) / kLastProgram;
        return kResultOk;
      }
    }
    long number = 0;
    if (!readProgramNumber(text, number)) return kResultFalse;
    // Numbers are zero-based indices, and those out of range are clamped: "12" gives 12 / 71,
    // about 0.169, "100" gives 1.0 and "-4" gives 0.0.
    valueNormalized = static_cast<double>(dsp::clampValue<long>(number, 0, kLastProgram)) / kLastProgram;
    return kResultOk;
  }
  if (!isTableId(id)) return kInvalidArgument;
  double plain = 0.0;
  // valueNormalized is written only after a successful parse, so refused text leaves the caller's
  // value as it was.
  if (!plugin::parseTextToPlain(id, text, plain)) return kResultFalse;
  valueNormalized = plugin::plainToNormalized(id, plain);
  return kResultOk;
}

Vst::ParamValue PLUGIN_API VarnholtVst3Component::normalizedParamToPlain(Vst::ParamID id,
                                                                         Vst::ParamValue valueNormalized) {
  // The plain value of the program parameter is its index, 0 to 71. Unknown ids yield 0.0, as the
  // return type leaves no room for an error code.
  if (id == kProgramChangeId) return static_cast<double>(programIndexOf(valueNormalized));
  if (isTableId(id)) return plugin::normalizedToPlain(id, valueNormalized);
  return 0.0;
}

Vst::ParamValue PLUGIN_API VarnholtVst3Component::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue) {
  if (id == kProgramChangeId) {
    // The quotient is limited to the range but not snapped to a whole program: 3.5 gives about
    // 0.0493. Rounding happens later, in programIndexOf.
    const double n = plainValue / kLastProgram;
    return std::isfinite(n) ? dsp::clampValue(n, 0.0, 1.0) : 0.0;
  }
  if (isTableId(id)) return plugin::plainToNormalized(id, plainValue);
  return 0.0;
}

Vst::ParamValue PLUGIN_API VarnholtVst3Component::getParamNormalized(Vst::ParamID id) {
  noteLatencyMaybeChanged();  // hosts poll values on their main thread
  // Returns the stored value and not active / 71, so a host reading back what it wrote sees no
  // rounding.
  if (id == kProgramChangeId) return programNormalized_.load();
  if (isTableId(id)) return plugin::plainToNormalized(id, instance_.getPlainParam(id));
  return 0.0;
}

tresult PLUGIN_API VarnholtVst3Component::setParamNormalized(Vst::ParamID id, Vst::ParamValue value) {
  if (id == kProgramChangeId) {
    applyProgramChange(value);
  } else if (isTableId(id)) {
    instance_.setNormalizedParam(id, value);
  } else {
    return kInvalidArgument;
  }
  // Comes after the value is applied, so that a change of the zero-latency switch is already in
  // the instance when the latency is checked.
  noteLatencyMaybeChanged();
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::setComponentHandler(Vst::IComponentHandler* handler) {
  // Setting the same handler again must not reach releaseHandler, which could drop the last
  // reference before the new one is taken.
  if (handler == handler_) return kResultOk;
  releaseHandler();
  handler_ = handler;
  if (handler_ != nullptr) handler_->addRef();
  noteLatencyMaybeChanged();
  return kResultOk;
}

// A null name counts as the editor. The view starts with one reference, which belongs to the
// caller, and takes its own on this component; null is returned if memory runs out.
IPlugView* PLUGIN_API VarnholtVst3Component::createView(FIDString name) {
  if (name != nullptr && std::strcmp(name, "editor") != 0) return nullptr;
  return new (std::nothrow) VarnholtVst3PlugView(this);
}

// ---- IUnitInfo

tresult PLUGIN_API VarnholtVst3Component::getUnitInfo(int32 unitIndex, Vst::UnitInfo& info) {
  if (unitIndex != 0) return kInvalidArgument;
  std::memset(&info, 0, sizeof(info));
  info.id = Vst::kRootUnitId;
  info.parentUnitId = Vst::kNoParentUnitId;
  copyToString128("Root", info.name);
  // Links the root unit to the factory bank; getProgramListInfo, getProgramName and getProgramInfo
  // answer for this same list id.
  info.programListId = kProgramListId;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info) {
  if (listIndex != 0) return kInvalidArgument;
  std::memset(&info, 0, sizeof(info));
  info.id = kProgramListId;
  copyToString128("Factory Presets", info.name);
  info.programCount = kProgramCount;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::getProgramName(Vst::ProgramListID listId, int32 programIndex,
                                                         Vst::String128 name) {
  // The range is checked strictly here because programAt would clamp a bad index and return
  // another program's name.
  if (listId != kProgramListId || programIndex < 0 || programIndex > kLastProgram) return kInvalidArgument;
  if (name != nullptr) copyToString128(programAt(programIndex).name, name);
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::getProgramInfo(Vst::ProgramListID listId, int32 programIndex,
                                                         Vst::CString attributeId, Vst::String128 attributeValue) {
  if (listId != kProgramListId || programIndex < 0 || programIndex > kLastProgram || attributeId == nullptr) {
    return kInvalidArgument;
  }
  // Both attributes are answered with the same category name. Other attribute ids give
  // kResultFalse, so the host can tell an unsupported attribute from a bad argument.
  if (std::strcmp(attributeId, "PlugType") != 0 && std::strcmp(attributeId, "MusicalCategory") != 0) {
    return kResultFalse;
  }
  if (attributeValue != nullptr) {
    const auto category = static_cast<int32>(programAt(programIndex).category);
    // The category is clamped before the name lookup, so an enum value beyond the known categories
    // still maps to an existing name.
    copyToString128(plugin::presetCategoryName(dsp::clampValue<int32>(category, 0, plugin::kPresetCategoryCount - 1)),
                    attributeValue);
  }
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3Component::selectUnit(Vst::UnitID unitId) {
  return unitId == Vst::kRootUnitId ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API VarnholtVst3Component::getUnitByBus(Vst::MediaType type, Vst::BusDirection, int32 busIndex,
                                                       int32, Vst::UnitID& unitId) {
  // Only the first audio bus belongs to the root unit, for input and output alike; direction and
  // channel are not looked at.
  if (type != Vst::kAudio || busIndex != 0) return kResultFalse;
  unitId = Vst::kRootUnitId;
  return kResultOk;
}

}  // namespace varnholt::host
