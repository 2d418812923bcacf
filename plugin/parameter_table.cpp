/*
 * Holds the table of host parameters and converts their values between three forms: plain units,
 * the host's normalized 0..1, and display text. The functions use the id directly as a row index
 * after checking it against the table size. Plain values are repaired by sanitizePlainValue before
 * they are normalized or printed, and typed numbers pass through it as well. Text is built and
 * read with locale-independent calls, and the parser understands the unit letters that the
 * formatter scales by.
 */
#include "plugin/parameter_table.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "dsp/common/numeric.h"
#include "dsp/engine/engine_params.h"

namespace varnholt::plugin {

using dsp::clampValue;
using dsp::roundHalfAway;

// A row's position must equal its id, because lookups index by id and do not search. For a stepped
// row, max minus min must equal `steps`: normalizedToPlain adds a whole step number to the
// minimum, so the pre-delay sync row with 8 steps runs from 0 to 8.
const std::array<ParameterMetadata, kNumParameters> kMeta = {{
    {0, "Routing Mode", "Mode", "Resonator", "mode", 0.0, 2.0, 2.0, 2, false, 1.0,
     "Choose Pure Analog Drive & Iron (no reverb), Coiled Spring Tank, or Studio Steel Plate Reverb."},
    {1, "Preamp & Iron", "Circuit", "Circuit", "type", 0.0, 2.0, 0.0, 2, false, 1.0,
     "Choose analog preamp & output transformer character: 1957 Tube/Nickel, 1964 Console Tube/Steel, or 1975 Diode/Ferrite."},
    {2, "Preamp Drive", "Drive", "Circuit", "dB", 0.0, 30.0, 7.5, 0, false, 1.0,
     "Adds warm vocal presence, drum punch, or harmonic grit by driving the analog tube or diode preamp harder."},
    {3, "Transformer Iron", "Iron", "Circuit", "", 0.1, 1.5, 0.48, 0, false, 1.0,
     "Thickens low-end weight and smooths harsh transients on drums, bass, or mix bus through output transformer saturation."},
    {4, "Plate Shimmer", "Shimmer", "Resonator", "", 0.0, 120.0, 22.0, 0, false, 1.0,
     "Blooms airy upper harmonics naturally the harder you play, like expressive strikes rippling across thin studio steel."},
    {5, "Reverb Decay", "Decay", "Resonator", "s", 0.3, 10.0, 3.2, 0, false, 1.35,
     "Sets how long the spring or steel plate tail rings out, from tight 0.3 s room slap to lush 10 s cinematic sustain."},
    {6, "Reverb Tone Cutoff", "Cutoff", "Filter", "Hz", 80.0, 20000.0, 5800.0, 0, false, 2.2,
     "Shapes the brightness of the reverb tail and feedback—roll down for vintage warmth or open to 20 kHz for studio air."},
    {7, "Filter Resonance", "Reso", "Filter", "", 0.0, 1.12, 0.2, 0, false, 1.0,
     "Accents frequencies around the Cutoff for expressive sweeps; above 0.96 it sings smoothly like an analog synth filter."},
    {8, "Filter Shape Morph", "Morph", "Filter", "", 0.0, 1.0, 0.0, 0, false, 1.0,
     "Smoothly morphs the tone filter from warm Low-Pass (0.00) to focused Band-Pass (0.50) to airy High-Pass (1.00)."},
    {9, "Tank Feedback", "Feedback", "Resonator", "%", 0.0, 150.0, 15.0, 0, false, 1.0,
     "Extends reverb density and sustain; push past 100% for warm, musical analog self-oscillation swells."},
    {10, "Wet Low-Cut", "LowCut", "Filter", "Hz", 20.0, 600.0, 110.0, 0, false, 1.7,
     "Trims low-end mud from the reverb only so kick, bass, and vocal fundamentals stay tight and clear."},
    {11, "Dry / Wet Mix", "Mix", "Output", "%", 0.0, 100.0, 38.0, 0, false, 1.0,
     "Blends dry track and processed sound (engage Mix Lock in the top bar to keep this fixed while browsing presets)."},
    {12, "Smart Level Match", "LevelMtch", "Output", "", 0.0, 1.0, 1.0, 1, false, 1.0,
     "Automatically matches output loudness to your dry input so warmer drive does not trick your ears with extra volume."},
    {13, "Zero-Latency Live", "Live0Lat", "Output", "", 0.0, 1.0, 0.0, 1, false, 1.0,
     "Eliminates plugin latency (0 ms) when recording vocals, guitars, or synths live through ORRINWAKE."},
    {14, "Master Bypass", "Bypass", "Output", "", 0.0, 1.0, 0.0, 1, true, 1.0,
     "Click-free time-aligned master bypass for honest A/B comparison against your raw dry track."},
    {15, "Env Attack", "EnvAtk", "Modulation", "ms", 1.0, 250.0, 14.0, 0, false, 1.8,
     "How fast dynamic modulation reacts to your playing (fast 1-10 ms catches drum hits; 50+ ms creates smooth swells)."},
    {16, "Env Release", "EnvRel", "Modulation", "ms", 10.0, 2000.0, 240.0, 0, false, 1.8,
     "How smoothly modulation recovers after each phrase (250-400 ms is ideal for natural vocal reverb ducking)."},
    {17, "Env Mod Depth", "EnvDepth", "Modulation", "%", -100.0, 100.0, 0.0, 0, false, 1.0,
     "Dynamic modulation amount: select Wet Duck and turn negative (-45% to -65%) to duck reverb cleanly while singing."},
    {18, "Env Mod Target", "EnvDest", "Modulation", "dest", 0.0, 5.0, 0.0, 5, false, 1.0,
     "Selects which parameter reacts dynamically to your input loudness (including Wet-Only Vocal Ducking)."},
    {19, "LFO Speed", "LfoRate", "Modulation", "Hz", 0.05, 20.0, 0.45, 0, false, 2.1,
     "Sets continuous modulation speed from slow breathing chorus drift (0.05 Hz) to fast vibrato textures (20 Hz)."},
    {20, "LFO Wave Shape", "LfoWave", "Modulation", "wave", 0.0, 4.0, 0.0, 4, false, 1.0,
     "Selects Sine, Triangle, Saw Ramp, Smooth Sample & Hold, or non-looping Organic Analog Drift."},
    {21, "LFO Mod Depth", "LfoDepth", "Modulation", "%", -100.0, 100.0, 0.0, 0, false, 1.0,
     "Controls how far the LFO sweeps your chosen target knob around its current setting."},
    {22, "LFO Mod Target", "LfoDest", "Modulation", "dest", 0.0, 5.0, 0.0, 5, false, 1.0,
     "Selects which parameter receives continuous LFO motion."},
    {23, "Reverb Pre-Delay", "PreDly", "Resonator", "ms", 0.0, 250.0, 0.0, 0, false, 1.5,
     "Adds a short gap before reverb onset (0-250 ms manual, up to 1,000 ms BPM-synced) so vocals and snares stay upfront."},
    {24, "Pre-Delay Sync", "Sync", "Resonator", "div", 0.0, 8.0, 0.0, 8, false, 1.0,
     "Locks Pre-Delay to DAW song tempo (Manual ms, 1/64, 1/32, 1/16T, 1/16, 1/8T, 1/8, 1/8D, 1/4)."},
    {25, "Stereo Width", "Width", "Output", "%", 0.0, 160.0, 100.0, 0, false, 1.0,
     "Controls wet stereo spread (0% Mono .. 100% Stereo .. 160% Wide) while keeping bass centered and mono-safe."},
    {26, "Infinite Freeze", "Freeze", "Resonator", "", 0.0, 1.0, 0.0, 1, false, 1.0,
     "Freezes whatever is ringing inside the tank forever into a lush, non-fading ambient pad bed."},
    {27, "Spring Crash", "Crash", "Resonator", "", 0.0, 1.0, 0.0, 1, false, 1.0,
     "Physically strikes the spring coils or steel plate for classic surf, dub, and cinematic thunder splashes."},
    {28, "Tail Brightness", "DampTilt", "Resonator", "%", -100.0, 100.0, 0.0, 0, false, 1.0,
     "Negative values darken the reverb tail without vocal sibilance; positive values extend airy treble sparkle."},
    {29, "Output Trim", "OutTrim", "Output", "dB", -24.0, 24.0, 0.0, 0, false, 1.0,
     "Final track output level trim (-24 to +24 dB) applied cleanly after Dry/Wet mix and Smart Level Match."},
}};

const std::array<ParameterMetadata, kNumParameters>& getParameterMetadata() noexcept { return kMeta; }

namespace {

constexpr const char* kToggleNames[2] = {"Off", "On"};
constexpr const char* kLatencyNames[2] = {"Linear-Phase HQ", "Zero-Latency Live (0 smp)"};

// Zero-latency is also a two-way switch but is left out here, since it shows its own pair of names
// instead of Off and On.
bool isToggle(uint32_t id) noexcept {
    return id == kParamLevelMatch || id == kParamMasterBypass || id == kParamFreeze || id == kParamSpringCrash;
}

// Only A to Z change; other bytes, including those of UTF-8 sequences, pass through as they are.
// No locale is consulted.
char lowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsNoCase(const char* haystack, const char* needle) noexcept {
    const size_t n = std::strlen(needle);
    // An empty needle matches any text. Each choice of a stepped parameter therefore needs a
    // non-empty name, or parseTextToPlain would pick it for whatever was typed.
    if (n == 0) return true;
    for (const char* h = haystack; *h != '\0'; ++h) {
        size_t i = 0;
        while (i < n && h[i] != '\0' && lowerAscii(h[i]) == lowerAscii(needle[i])) ++i;
        if (i == n) return true;
        // The haystack ended inside a partial match. Later starting points have even fewer
        // characters left, so none of them can match.
        if (h[i] == '\0') return false;
    }
    return false;
}

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// For a number text that was out of range: true when it is tiny rather than
// huge (a negative exponent, or a zero integer part and no positive exponent).
bool isUnderflowText(const char* begin, const char* end) noexcept {
    // The integer part alone decides when there is no exponent: a 1 followed by 400 zeros is huge,
    // while "0." followed by 400 zeros and a 1 is tiny.
    bool nonZeroInteger = false;
    for (const char* q = begin; q < end; ++q) {
        if (*q == '.' || *q == 'e' || *q == 'E') break;
        if (*q >= '1' && *q <= '9') nonZeroInteger = true;
    }
    for (const char* q = begin; q < end; ++q) {
        // An exponent settles it by its sign, so "1e-400" gives true and "1e400" gives false.
        if (*q == 'e' || *q == 'E') return q + 1 < end && q[1] == '-';
    }
    return !nonZeroInteger;
}

// Decimal number in the manner of strtod, but independent of the process
// locale (hosts may switch LC_NUMERIC to a comma decimal point).
const char* readNumber(const char* text, double& value) noexcept {
    // Spaces and the sign are handled here because std::from_chars skips no white space and
    // accepts no leading plus.
    const char* p = text;
    while (isSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // from_chars would itself take a minus, so without this test "--3" would be read as 3 and
    // "+-3" as -3.
    if (*p == '+' || *p == '-') return nullptr;
    const char* end = p + std::strlen(p);
    double v = 0.0;
    // The general format excludes hexadecimal, so "0x1A" stops after the 0 and leaves the x for
    // endsNumber to refuse. It does accept "inf" and "nan", which the caller must reject.
    const auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (ptr == p || ec == std::errc::invalid_argument) return nullptr;
    if (ec == std::errc::result_out_of_range) {
        // Overflow is not finite (rejected); underflow reads as zero.
        if (!isUnderflowText(p, ptr)) return nullptr;
        v = 0.0;
    }
    value = negative ? -v : v;
    return ptr;
}

// A number must not run on into what looks like more of a number: "0x1A",
// "1e", "1.2.3" or "5,8" would otherwise be read as their first digits.
bool endsNumber(char c) noexcept {
    // Only the character touching the number is judged. A terminator, a space, a percent sign or a
    // unit letter such as the k in "5k" is fine.
    const char lower = lowerAscii(c);
    return !(lower == 'e' || lower == 'x' || c == '.' || c == ',' || c == '+' || c == '-' || (c >= '0' && c <= '9'));
}

// Appends text to a fixed scratch buffer.
struct TextBuilder {
    // Each append keeps `length` at 95 or less, so the terminator always has a place. Text that
    // does not fit is dropped.
    char data[96];
    size_t length = 0;

    void append(const char* s) noexcept {
        while (*s != '\0' && length + 1 < sizeof(data)) data[length++] = *s++;
        data[length] = '\0';
    }
    void appendChar(char c) noexcept {
        if (length + 1 < sizeof(data)) data[length++] = c;
        data[length] = '\0';
    }
    // Fixed-point digits of |v| (the "%.Nf" form in the C locale).
    void appendFixed(double v, int precision) noexcept {
        // The end passed to to_chars leaves out the last byte for the terminator. If the digits do
        // not fit, `length` stays as it was, and the terminator below cuts off whatever was partly
        // written.
        const auto [ptr, ec] =
            std::to_chars(data + length, data + sizeof(data) - 1, std::fabs(v), std::chars_format::fixed, precision);
        if (ec == std::errc()) length = static_cast<size_t>(ptr - data);
        data[length] = '\0';
    }
    // "%.Nf" / "%+.Nf": the sign of v, then its digits.
    void appendNumber(double v, int precision, bool forceSign) noexcept {
        // The sign is written here because appendFixed prints only the magnitude. With
        // `forceSign`, 3 at one decimal becomes "+3.0"; a negative value gets its minus either
        // way.
        if (std::signbit(v)) appendChar('-');
        else if (forceSign) appendChar('+');
        appendFixed(v, precision);
    }
};

// `size` must be at least 1, since `size - 1` would wrap around at zero; formatPlainValueText
// returns early in that case. With a size of 8, "Linear-Phase HQ" is cut to "Linear-" and the
// terminator.
void copyCut(const char* text, char* buffer, size_t size) noexcept {
    const size_t n = std::strlen(text);
    const size_t k = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, text, k);
    buffer[k] = '\0';
}

}  // namespace

int parameterChoiceCount(uint32_t id) noexcept {
    if (id >= kNumParameters) return 0;
    const int steps = kMeta[id].steps;
    // Steps count the gaps between choices, so 2 steps mean three choices.
    return steps > 0 ? steps + 1 : 0;
}

const char* enumChoiceString(uint32_t id, int index) noexcept {
    if (id == kParamRoutingMode) return dsp::tankTopologyName(static_cast<dsp::TankTopology>(clampValue(index, 0, 2)));
    if (id == kParamDriveCircuit) return dsp::driveCircuitName(index);
    return "";
}

const char* parameterChoiceName(uint32_t id, int index) noexcept {
    const int count = parameterChoiceCount(id);
    // Leaving here for continuous parameters and unknown ids also keeps the clamp below from
    // getting an upper limit of -1.
    if (count == 0) return "";
    const int i = clampValue(index, 0, count - 1);
    switch (id) {
        case kParamRoutingMode:
        case kParamDriveCircuit: return enumChoiceString(id, i);
        case kParamEnvTarget:
        case kParamLfoTarget: return dsp::modTargetName(static_cast<dsp::ModTarget>(i));
        case kParamLfoShape: return dsp::lfoWaveformName(static_cast<dsp::LfoWaveform>(i));
        case kParamPreDelaySync: return dsp::preDelaySyncName(i);
        case kParamZeroLatency: return kLatencyNames[clampValue(i, 0, 1)];
        default: break;
    }
    if (isToggle(id)) return kToggleNames[clampValue(i, 0, 1)];
    return "";
}

double sanitizePlainValue(uint32_t id, double plain) noexcept {
    if (id >= kNumParameters) return 0.0;
    const ParameterMetadata& m = kMeta[id];
    // Infinities take the default too, not the nearer end of the range. Testing first also keeps
    // NaN away from the comparisons in the clamp.
    if (!std::isfinite(plain)) return m.defaultValue;
    double p = clampValue(plain, m.minValue, m.maxValue);
    // Halves round away from zero, so a routing mode of 1.5 becomes 2. The second clamp keeps the
    // rounded value within the row's limits.
    if (m.steps > 0) p = clampValue(roundHalfAway(p), m.minValue, m.maxValue);
    return p + 0.0;  // no negative zero
}

double normalizedToPlain(uint32_t id, double normalized) noexcept {
    if (id >= kNumParameters) return 0.0;
    const ParameterMetadata& m = kMeta[id];
    // A non-finite input becomes 0 and so gives the row's minimum, unlike sanitizePlainValue,
    // which gives the default.
    double n = std::isfinite(normalized) ? clampValue(normalized, 0.0, 1.0) : 0.0;
    if (m.steps > 0) {
        // Rounding picks the nearest step. With 8 steps, 0.3 gives 2.4 and so choice 2.
        const double k = clampValue(roundHalfAway(n * m.steps), 0.0, static_cast<double>(m.steps));
        return m.minValue + k;
    }
    // A skew above 1 gives the low end of the range more of the control's travel. For the cutoff,
    // 0.5 to the power 2.2 is about 0.218, which gives about 4415 Hz where a linear curve would
    // give 10040 Hz.
    if (m.skew != 1.0) n = std::pow(n, m.skew);
    return m.minValue + n * (m.maxValue - m.minValue);
}

double plainToNormalized(uint32_t id, double plain) noexcept {
    if (id >= kNumParameters) return 0.0;
    const ParameterMetadata& m = kMeta[id];
    const double p = sanitizePlainValue(id, plain);
    // Stepped values ignore the skew in both directions. Choice 2 of 8 steps gives 0.25, and
    // normalizedToPlain turns that back into 2.
    if (m.steps > 0) return clampValue((p - m.minValue) / m.steps, 0.0, 1.0);
    const double span = m.maxValue - m.minValue;
    // The lower bound on the span avoids dividing by zero should a row have equal limits. Clamping
    // to 0..1 also keeps the base of the power below from going negative, which would give NaN.
    double n = clampValue((p - m.minValue) / (span > 1e-12 ? span : 1e-12), 0.0, 1.0);
    // The reciprocal exponent undoes the curve in normalizedToPlain, so about 4415 Hz returns to
    // 0.5.
    if (m.skew != 1.0) n = std::pow(n, 1.0 / m.skew);
    return n;
}

void formatPlainValueText(uint32_t id, double plain, char* buffer, size_t size) noexcept {
    if (buffer == nullptr || size == 0) return;
    // Terminating the buffer before the id check is what gives an unknown id an empty text instead
    // of leaving old contents.
    buffer[0] = '\0';
    if (id >= kNumParameters) return;
    const double v = sanitizePlainValue(id, plain);
    const ParameterMetadata& m = kMeta[id];
    if (m.steps > 0) {
        // The repaired value is already a whole number, so the cast loses nothing.
        const int index = static_cast<int>(v - m.minValue);
        const char* name = isToggle(id) ? kToggleNames[v != 0.0 ? 1 : 0] : parameterChoiceName(id, index);
        copyCut(name[0] != '\0' ? name : "0", buffer, size);
        return;
    }
    TextBuilder t;
    t.data[0] = '\0';
    switch (id) {
        case kParamPreampDrive: t.appendNumber(v, 1, false); t.append(" dB"); break;
        case kParamReverbDecay: t.appendNumber(v, 2, false); t.append(" s"); break;
        case kParamToneCutoff:
            // The stored unit stays Hz and only the display changes: 5800 prints as "5.80 kHz" and
            // 110 as "110 Hz".
            if (v >= 1000.0) { t.appendNumber(v / 1000.0, 2, false); t.append(" kHz"); }
            else { t.appendNumber(v, 0, false); t.append(" Hz"); }
            break;
        case kParamWetLowCut: t.appendNumber(v, 0, false); t.append(" Hz"); break;
        case kParamEnvAttack:
        case kParamEnvRelease:
        case kParamPreDelay:
            // Of these three, only the release has a range that reaches 1000 ms; 1500 prints as
            // "1.50 s" and 240 as "240.0 ms".
            if (v >= 1000.0) { t.appendNumber(v / 1000.0, 2, false); t.append(" s"); }
            else { t.appendNumber(v, 1, false); t.append(" ms"); }
            break;
        case kParamLfoRate: t.appendNumber(v, 2, false); t.append(" Hz"); break;
        case kParamOutputTrim: t.appendNumber(v, 1, true); t.append(" dB"); break;
        // These ranges run both ways around zero, so the plus is always shown: 45 prints as "+45
        // %".
        case kParamEnvDepth:
        case kParamLfoDepth:
        case kParamTailBrightness: t.appendNumber(v, 0, true); t.append(" %"); break;
        case kParamTankFeedback:
        case kParamDryWetMix:
        case kParamStereoWidth: t.appendNumber(v, 0, false); t.append(" %"); break;
        // Iron, shimmer, resonance and morph end up here; they have no unit, and 0.48 prints as
        // "0.48".
        default: t.appendNumber(v, 2, false); break;
    }
    copyCut(t.data, buffer, size);
}

// `plain` is written only on the paths that return true, so a failed parse keeps the caller's
// value.
bool parseTextToPlain(uint32_t id, const char* text, double& plain) noexcept {
    if (id >= kNumParameters || text == nullptr) return false;
    const ParameterMetadata& m = kMeta[id];
    if (m.steps > 0) {
        const int count = parameterChoiceCount(id);
        // The typed text must contain a whole choice name; part of a name does not match. Names
        // are tried in index order and the first hit wins, so the order matters wherever one name
        // is contained in another.
        for (int i = 0; i < count; ++i) {
            if (containsNoCase(text, parameterChoiceName(id, i))) {
                plain = m.minValue + i;
                return true;
            }
        }
        // Reached when no choice name was found, as with "true" for freeze or "on" for
        // zero-latency, both of which give 1. Text without these words goes on to the number
        // reader, so "1" works for a switch too.
        if (containsNoCase(text, "on") || containsNoCase(text, "true")) {
            plain = m.maxValue;
            return true;
        }
        if (containsNoCase(text, "off") || containsNoCase(text, "false")) {
            plain = m.minValue;
            return true;
        }
    }
    double value = 0.0;
    const char* rest = readNumber(text, value);
    // The character after the number is tested before spaces are skipped, so "5 kHz" and "5kHz"
    // both pass while "5,8" fails. The finite test is what refuses "inf" and "nan".
    if (rest == nullptr || !std::isfinite(value) || !endsNumber(*rest)) return false;
    while (isSpace(*rest)) ++rest;
    switch (id) {
        case kParamToneCutoff:
        case kParamWetLowCut:
        case kParamLfoRate:
            // The k alone is enough: "5.8k" and "5.8 kHz" both give 5800, matching what the
            // formatter prints.
            if (*rest == 'k' || *rest == 'K') value *= 1000.0;
            break;
        case kParamEnvAttack:
        case kParamEnvRelease:
        case kParamPreDelay:
            // Plain units here are milliseconds, so "0.2 s" becomes 200. In "200 ms" the first
            // letter is m, and the value stays as typed.
            if (*rest == 's' || *rest == 'S') value *= 1000.0;
            break;
        case kParamReverbDecay:
            // Decay is kept in seconds, so "500 ms" becomes 0.5. The second character is read only
            // after an m was found, so the test never looks past the terminator.
            if ((rest[0] == 'm' || rest[0] == 'M') && (rest[1] == 's' || rest[1] == 'S')) value *= 0.001;
            break;
        default: break;
    }
    // Repair has to follow the unit scaling, because the limits are in plain units. A number
    // outside the range is still accepted and clamped: "500%" for the mix gives 100.
    plain = sanitizePlainValue(id, value);
    return true;
}

}  // namespace varnholt::plugin
