// The 30 host parameters: names, ranges, mappings, display text and parsing.
// Every part of the plug-in that names, converts or prints a parameter reads
// this table, so a range or a name is defined exactly once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace varnholt::plugin {

inline constexpr uint32_t kNumParameters = 30;

enum ParamId : uint32_t {
    kParamRoutingMode = 0,
    kParamDriveCircuit = 1,
    kParamPreampDrive = 2,
    kParamTransformerIron = 3,
    kParamPlateShimmer = 4,
    kParamReverbDecay = 5,
    kParamToneCutoff = 6,
    kParamFilterResonance = 7,
    kParamFilterMorph = 8,
    kParamTankFeedback = 9,
    kParamWetLowCut = 10,
    kParamDryWetMix = 11,
    kParamLevelMatch = 12,
    kParamZeroLatency = 13,
    kParamMasterBypass = 14,
    kParamEnvAttack = 15,
    kParamEnvRelease = 16,
    kParamEnvDepth = 17,
    kParamEnvTarget = 18,
    kParamLfoRate = 19,
    kParamLfoShape = 20,
    kParamLfoDepth = 21,
    kParamLfoTarget = 22,
    kParamPreDelay = 23,
    kParamPreDelaySync = 24,
    kParamStereoWidth = 25,
    kParamFreeze = 26,
    kParamSpringCrash = 27,
    kParamTailBrightness = 28,
    kParamOutputTrim = 29,
};

struct ParameterMetadata {
    uint32_t id;            // equal to the row index
    const char* name;       // full title shown to the host
    const char* shortName;
    const char* group;      // "Resonator", "Circuit", "Filter", "Output" or "Modulation"
    const char* unit;       // may be empty
    double minValue;
    double maxValue;
    double defaultValue;
    int32_t steps;          // 0 = continuous, else choices - 1
    bool isBypass;
    double skew;            // exponent of the normalized-to-plain curve (1 = linear)
    const char* help;
};

extern const std::array<ParameterMetadata, kNumParameters> kMeta;

const std::array<ParameterMetadata, kNumParameters>& getParameterMetadata() noexcept;

// Repairs a plain value: non-finite gives the default, then clamped to the
// range, stepped values taken to the nearest integer. Ids >= 30 give 0.
double sanitizePlainValue(uint32_t id, double plain) noexcept;

// Host normalized 0..1 to plain units and back. Ids >= 30 give 0.
double normalizedToPlain(uint32_t id, double normalized) noexcept;
double plainToNormalized(uint32_t id, double plain) noexcept;

// Display text of a plain value, NUL-terminated and cut to `size` bytes.
// A null buffer or size 0 writes nothing; ids >= 30 give an empty text.
// Numbers always use a '.' decimal point, whatever the process locale.
void formatPlainValueText(uint32_t id, double plain, char* buffer, size_t size) noexcept;

// Reads typed text (a choice name, on/off, or a number with an optional unit
// letter) into a repaired plain value. False for ids >= 30, null text, text
// that yields no finite number, or a number run into other characters
// ("0x1A", "1e", "--3").
bool parseTextToPlain(uint32_t id, const char* text, double& plain) noexcept;

// Routing-mode (id 0) and circuit (id 1) names; the index is clamped into the
// list. Other ids give an empty text.
const char* enumChoiceString(uint32_t id, int index) noexcept;

// Choice names of a stepped parameter: the count (0 for continuous parameters
// and ids >= 30) and the name by plain value, clamped into the list.
int parameterChoiceCount(uint32_t id) noexcept;
const char* parameterChoiceName(uint32_t id, int index) noexcept;

}  // namespace varnholt::plugin
