/*
 * Exercises the plug-in's parameter table and the functions built on it: mapping between
 * normalized and plain values, formatting a value as text, parsing text back, and looking up
 * choice names. Most tests are table driven: an array holds id, input and expected result, and one
 * loop runs the rows, so a new rule is usually a new row. Two tests send values out and back,
 * through the normalized form or the display text, which catches a change made to one direction
 * alone. Ids from 30 up lie outside the table and must give 0, an empty string or a refused parse.
 * One text test switches the process locale and puts it back before checking its results.
 */
#include "plugin/parameter_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

using namespace varnholt::plugin;

namespace {

// The two mapping directions treat non-finite input differently: a normalized NaN or infinity
// gives the range minimum, while a plain one gives the parameter's default.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The buffer is filled with 'X' first, so the returned string ends where formatPlainValueText put
// its terminator and not at a zero left there by chance. Text longer than 127 characters would
// come back cut.
std::string format(uint32_t id, double plain) {
    char buf[128];
    std::memset(buf, 'X', sizeof(buf));
    formatPlainValueText(id, plain, buf, sizeof(buf));
    return buf;
}

}  // namespace

TEST(ParameterTable, RowsAreConsistent) {
    const auto& meta = getParameterMetadata();
    // Fatal on purpose of the checks that follow: the other tests use 30 as the first id past the
    // end, so adding a row means revisiting those cases as well.
    ASSERT_EQ(meta.size(), 30u);
    EXPECT_EQ(&meta, &kMeta);
    const std::set<std::string> groups = {"Resonator", "Circuit", "Filter", "Output", "Modulation"};
    std::set<std::string> names, shortNames;
    for (uint32_t i = 0; i < meta.size(); ++i) {
        const ParameterMetadata& m = meta[i];
        SCOPED_TRACE(m.name);
        // A row's id must equal its position, because callers index the table directly with the
        // id, as kMeta[id] does in the tests below. Inserting a row in the middle would shift the
        // ids after it.
        EXPECT_EQ(m.id, i);
        EXPECT_TRUE(groups.count(m.group));
        // insert() reports false in .second when the text is already in the set, so a repeated
        // name fails on its second appearance.
        EXPECT_TRUE(names.insert(m.name).second) << "duplicate name";
        EXPECT_TRUE(shortNames.insert(m.shortName).second) << "duplicate short name";
        EXPECT_LT(m.minValue, m.maxValue);
        EXPECT_GE(m.defaultValue, m.minValue);
        EXPECT_LE(m.defaultValue, m.maxValue);
        EXPECT_EQ(m.isBypass, i == kParamMasterBypass);
        EXPECT_GT(std::strlen(m.help), 40u);
        if (m.steps > 0) {
            // Steps count the intervals, not the values: Routing Mode runs from 0 to 2, has 2
            // steps and offers 3 choices.
            EXPECT_EQ(m.maxValue - m.minValue, m.steps) << "one step per integer";
            EXPECT_EQ(m.skew, 1.0) << "skew only shapes continuous parameters";
            // A fractional default would not survive the rounding that stepped values go through.
            EXPECT_EQ(m.defaultValue, std::round(m.defaultValue));
        }
        // The mapping raises to the power of skew in one direction and 1/skew in the other, so
        // zero has no inverse and a negative value would turn the curve around.
        EXPECT_GT(m.skew, 0.0);
    }
}

TEST(ParameterTable, RowsHoldTheDocumentedValues) {
    struct Row {
        uint32_t id;
        const char* name;
        const char* shortName;
        const char* unit;
        double min, max, def;
        int steps;
        double skew;
    };
    const Row rows[] = {
        {0, "Routing Mode", "Mode", "mode", 0, 2, 2, 2, 1},
        {3, "Transformer Iron", "Iron", "", 0.1, 1.5, 0.48, 0, 1},
        {5, "Reverb Decay", "Decay", "s", 0.3, 10, 3.2, 0, 1.35},
        {6, "Reverb Tone Cutoff", "Cutoff", "Hz", 80, 20000, 5800, 0, 2.2},
        {10, "Wet Low-Cut", "LowCut", "Hz", 20, 600, 110, 0, 1.7},
        {13, "Zero-Latency Live", "Live0Lat", "", 0, 1, 0, 1, 1},
        {15, "Env Attack", "EnvAtk", "ms", 1, 250, 14, 0, 1.8},
        {16, "Env Release", "EnvRel", "ms", 10, 2000, 240, 0, 1.8},
        {17, "Env Mod Depth", "EnvDepth", "%", -100, 100, 0, 0, 1},
        {19, "LFO Speed", "LfoRate", "Hz", 0.05, 20, 0.45, 0, 2.1},
        {23, "Reverb Pre-Delay", "PreDly", "ms", 0, 250, 0, 0, 1.5},
        {24, "Pre-Delay Sync", "Sync", "div", 0, 8, 0, 8, 1},
        {29, "Output Trim", "OutTrim", "dB", -24, 24, 0, 0, 1},
    };
    for (const Row& r : rows) {
        // Indexing by id relies on the id-equals-position rule checked in the previous test.
        const ParameterMetadata& m = kMeta[r.id];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(m.name, r.name);
        EXPECT_STREQ(m.shortName, r.shortName);
        EXPECT_STREQ(m.unit, r.unit);
        // Numbers are compared exactly, with no tolerance, so a limit or default must be the same
        // double as the literal in the row above.
        EXPECT_EQ(m.minValue, r.min);
        EXPECT_EQ(m.maxValue, r.max);
        EXPECT_EQ(m.defaultValue, r.def);
        EXPECT_EQ(m.steps, r.steps);
        EXPECT_EQ(m.skew, r.skew);
    }
    // The help texts carry typographic characters that must survive as UTF-8.
    EXPECT_STREQ(kMeta[6].help,
                 "Shapes the brightness of the reverb tail and feedback\xE2\x80\x94roll down for vintage warmth or "
                 "open to 20 kHz for studio air.");
    EXPECT_STREQ(kMeta[13].help,
                 "Eliminates plugin latency (0 ms) when recording vocals, guitars, or synths live through ORRINWAKE.");
}

TEST(ParameterMapping, NormalizedToPlain) {
    struct Case {
        uint32_t id;
        double n;
        double plain;
    };
    const Case cases[] = {
        {kParamReverbDecay, 0.5, 0.3 + std::pow(0.5, 1.35) * 9.7},
        {kParamReverbDecay, 0.0, 0.3},
        {kParamReverbDecay, 1.0, 10.0},
        {kParamToneCutoff, 0.5, 80 + std::pow(0.5, 2.2) * 19920},
        {kParamPreampDrive, 0.25, 7.5},
        {kParamEnvDepth, 0.5, 0.0},
        {kParamOutputTrim, 0.0, -24.0},
        {kParamRoutingMode, 0.24, 0},
        {kParamRoutingMode, 0.25, 1},  // 0.5 steps: halves move away from zero
        {kParamRoutingMode, 0.75, 2},
        {kParamPreDelaySync, 1.0 / 16.0, 1},
        {kParamPreDelaySync, 0.5, 4},
        {kParamMasterBypass, 0.5, 1},
        {kParamMasterBypass, 0.49, 0},
        {kParamPreampDrive, 2.0, 30.0},
        {kParamPreampDrive, -1.0, 0.0},
        {kParamPreampDrive, kNaN, 0.0},
        {kParamToneCutoff, kInf, 80.0},
        {kParamToneCutoff, -kInf, 80.0},
        {kParamLfoShape, kNaN, 0.0},
        {30, 0.5, 0.0},
        {1000, 1.0, 0.0},
        {0xFFFFFFFFu, 1.0, 0.0},
    };
    // The tolerance is tight for large values: near 4415 Hz, the cutoff at n = 0.5, neighbouring
    // doubles are about 9e-13 apart, so a rearranged formula that loses more than one such step
    // fails here.
    for (const Case& c : cases)
        EXPECT_NEAR(normalizedToPlain(c.id, c.n), c.plain, 1e-12) << "id " << c.id << " n " << c.n;
}

// The inverse is ((plain - min) / (max - min))^(1/skew), after clamping to the range. For the 5800
// Hz cutoff that is (5720 / 19920)^(1/2.2), about 0.567. Stepped values are rounded before the
// division: 1.4 becomes 1 and gives 1/2, 1.5 becomes 2 and gives 2/2.
TEST(ParameterMapping, PlainToNormalized) {
    struct Case {
        uint32_t id;
        double plain;
        double n;
        double tol;
    };
    const Case cases[] = {
        {kParamReverbDecay, 3.2, 0.409, 5e-4},
        {kParamToneCutoff, 5800, 0.567, 5e-4},
        {kParamToneCutoff, 5800, std::pow(5720.0 / 19920.0, 1.0 / 2.2), 1e-12},
        {kParamToneCutoff, 1e9, 1.0, 0},
        {kParamToneCutoff, -5, 0.0, 0},
        {kParamEnvDepth, -100, 0.0, 0},
        {kParamEnvDepth, 50, 0.75, 1e-15},
        // Non-finite plain values fall back to the default.
        {kParamToneCutoff, kNaN, std::pow(5720.0 / 19920.0, 1.0 / 2.2), 1e-12},
        {kParamPreampDrive, kInf, 0.25, 1e-15},
        {kParamPreampDrive, -kInf, 0.25, 1e-15},
        {kParamRoutingMode, kNaN, 1.0, 0},
        // Stepped values go to the nearest integer first.
        {kParamRoutingMode, 1.4, 0.5, 0},
        {kParamRoutingMode, 1.5, 1.0, 0},
        {kParamRoutingMode, 0.5, 0.5, 0},
        {kParamPreDelaySync, 7, 7.0 / 8.0, 0},
        {kParamPreDelaySync, -3, 0.0, 0},
        {kParamFreeze, 0.5, 1.0, 0},
        {30, 1.0, 0.0, 0},
        {12345, kNaN, 0.0, 0},
    };
    // A tolerance of 0 demands the exact double, which suits range ends and stepped values. The
    // 5e-4 rows compare against a figure rounded to three decimals.
    for (const Case& c : cases)
        EXPECT_NEAR(plainToNormalized(c.id, c.plain), c.n, c.tol) << "id " << c.id << " plain " << c.plain;
}

TEST(ParameterMapping, RoundTripsEveryParameter) {
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        const ParameterMetadata& m = kMeta[id];
        SCOPED_TRACE(m.name);
        if (m.steps > 0) {
            for (int k = 0; k <= m.steps; ++k) {
                // Walks steps + 1 values, both ends included. Exact equality can be asked for
                // because the way back rounds to the nearest integer and so absorbs the error of
                // dividing by steps.
                const double n = plainToNormalized(id, m.minValue + k);
                EXPECT_EQ(normalizedToPlain(id, n), m.minValue + k);
            }
            continue;
        }
        // Sixty-fourths are exact in binary, so the input adds no error of its own. The limits are
        // checked without tolerance: a result even slightly beyond the maximum fails.
        for (int i = 0; i <= 64; ++i) {
            const double n = i / 64.0;
            const double p = normalizedToPlain(id, n);
            EXPECT_GE(p, m.minValue);
            EXPECT_LE(p, m.maxValue);
            EXPECT_NEAR(plainToNormalized(id, p), n, 1e-9);
        }
        // The default is checked apart because it rarely falls on one of the 65 grid points. The
        // tolerance grows with the range; for the cutoff it is 1e-9 * 19920, about 2e-5 Hz.
        EXPECT_NEAR(normalizedToPlain(id, plainToNormalized(id, m.defaultValue)), m.defaultValue,
                    1e-9 * (m.maxValue - m.minValue));
    }
}

// Values are repaired before they are formatted: non-finite ones become the default, others are
// clamped, and stepped ones are rounded. So the cutoff at infinity shows "5.80 kHz", and Stereo
// Width at 1000 shows its 160 % maximum.
TEST(ParameterText, FormatsValues) {
    struct Case {
        uint32_t id;
        double plain;
        const char* text;
    };
    // The switch to kHz or seconds looks at the value before rounding: 999.6 stays in Hz and
    // prints as "1000 Hz", while 1000 prints as "1.00 kHz". 3.25 is exact in binary and sits
    // halfway, and the expected "+3.2" is the round-half-to-even result. Negative zero must lose
    // its sign and show "+0.0 dB".
    const Case cases[] = {
        {kParamToneCutoff, 5800, "5.80 kHz"},
        {kParamToneCutoff, 999.6, "1000 Hz"},
        {kParamToneCutoff, 1000, "1.00 kHz"},
        {kParamToneCutoff, 20000, "20.00 kHz"},
        {kParamToneCutoff, kInf, "5.80 kHz"},
        {kParamOutputTrim, 0, "+0.0 dB"},
        {kParamOutputTrim, -0.0, "+0.0 dB"},
        {kParamOutputTrim, -1e9, "-24.0 dB"},
        {kParamOutputTrim, 3.25, "+3.2 dB"},
        {kParamEnvDepth, -45, "-45 %"},
        {kParamEnvDepth, 12, "+12 %"},
        {kParamTailBrightness, 100, "+100 %"},
        {kParamEnvRelease, 1500, "1.50 s"},
        {kParamEnvRelease, 999.9, "999.9 ms"},
        {kParamEnvAttack, 14, "14.0 ms"},
        {kParamPreDelay, 250, "250.0 ms"},
        {kParamTransformerIron, 0.48, "0.48"},
        {kParamPlateShimmer, 22, "22.00"},
        {kParamFilterMorph, -1, "0.00"},
        {kParamPreampDrive, 7.5, "7.5 dB"},
        {kParamPreampDrive, kNaN, "7.5 dB"},
        {kParamReverbDecay, 3.2, "3.20 s"},
        {kParamWetLowCut, 110, "110 Hz"},
        {kParamLfoRate, 0.45, "0.45 Hz"},
        {kParamDryWetMix, 38, "38 %"},
        {kParamTankFeedback, 150, "150 %"},
        {kParamStereoWidth, 1000, "160 %"},
        {kParamRoutingMode, 2, "Mode A2: 1024-Mode Steel Plate"},
        {kParamRoutingMode, 0.4, "Mode B: Pure Circuit"},
        {kParamRoutingMode, 7, "Mode A2: 1024-Mode Steel Plate"},
        {kParamDriveCircuit, 1, "1964 American Dual-Triode + Steel"},
        {kParamEnvTarget, 5, "Dry / Wet Mix"},
        {kParamLfoTarget, 2, "4-Band Shimmer"},
        {kParamLfoShape, 3, "Smooth S&H"},
        {kParamPreDelaySync, 7, "1/8D"},
        {kParamPreDelaySync, kNaN, "Manual ms"},
        {kParamLevelMatch, 1, "On"},
        {kParamMasterBypass, 0, "Off"},
        {kParamFreeze, 0.6, "On"},
        {kParamSpringCrash, 0.2, "Off"},
        {kParamZeroLatency, 0, "Linear-Phase HQ"},
        {kParamZeroLatency, 1, "Zero-Latency Live (0 smp)"},
        {30, 1, ""},
        {999, kNaN, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.id, c.plain), c.text) << "id " << c.id << " plain " << c.plain;
}

TEST(ParameterText, FormatRespectsTheBuffer) {
    char buf[32];
    // No buffer or no room: nothing is touched.
    formatPlainValueText(kParamToneCutoff, 5800, nullptr, sizeof(buf));
    // With a size of 0 there is no room even for the terminator, so the first byte has to keep its
    // fill.
    std::memset(buf, 'X', sizeof(buf));
    formatPlainValueText(kParamToneCutoff, 5800, buf, 0);
    EXPECT_EQ(buf[0], 'X');

    struct Case {
        uint32_t id;
        size_t size;
        const char* text;
    };
    // The size includes the terminator: 4 bytes hold "5.8" and a zero, and the 8 characters of
    // "5.80 kHz" need 9. Longer text is cut, not refused.
    const Case cases[] = {
        {kParamToneCutoff, 1, ""},
        {kParamToneCutoff, 2, "5"},
        {kParamToneCutoff, 4, "5.8"},
        {kParamToneCutoff, 9, "5.80 kHz"},
        {kParamRoutingMode, 5, "Mode"},
        {kParamMasterBypass, 2, "O"},
        {40, 16, ""},
    };
    for (const Case& c : cases) {
        std::memset(buf, 'X', sizeof(buf));
        // 2.0 serves the remaining ids: it is a valid Routing Mode, and on Master Bypass it is
        // clamped to 1, whose "On" is cut to "O" by a size of 2.
        const double plain = c.id == kParamToneCutoff ? 5800.0 : 2.0;
        formatPlainValueText(c.id, plain, buf, c.size);
        EXPECT_STREQ(buf, c.text) << "size " << c.size;
        // The byte just past the allowed size must still hold the fill. Sizes in the table must
        // stay below 32, or this read leaves the buffer.
        EXPECT_EQ(buf[c.size], 'X') << "wrote past the given size";
    }
}

// A unit suffix counts only where it fits the parameter: "k" multiplies by 1000 on a Hz row, so
// "5.8k" is 5800, but on Preamp Drive "12k" stays 12. "s" scales up on a row in ms, and "ms"
// scales down on a row in seconds. Clamping comes after the conversion: "120 ms" on Reverb Decay
// is 0.12 s and ends at the 0.3 s minimum.
TEST(ParameterText, ParsesText) {
    struct Case {
        uint32_t id;
        const char* text;
        bool ok;
        double plain;
    };
    // Limits of the number format: "1e-400" underflows and is accepted as 0, while "1e400"
    // overflows and is refused, as are written infinities and NaN. A finite number outside the
    // range is clamped instead of refused.
    const Case cases[] = {
        // Units.
        {kParamWetLowCut, "2 k", true, 600},
        {kParamWetLowCut, "95", true, 95},
        {kParamToneCutoff, "5.8k", true, 5800},
        {kParamToneCutoff, "5.8 K", true, 5800},
        {kParamToneCutoff, "440 Hz", true, 440},
        {kParamLfoRate, "0.002k", true, 2},
        {kParamEnvRelease, "1.5 s", true, 1500},
        {kParamEnvAttack, "0.2S", true, 200},
        {kParamEnvAttack, " 12 ms", true, 12},
        {kParamPreDelay, "250ms", true, 250},
        {kParamReverbDecay, "120 ms", true, 0.3},
        {kParamReverbDecay, "4500 MS", true, 4.5},
        {kParamReverbDecay, "5 s", true, 5},
        {kParamReverbDecay, "2 m", true, 2},
        {kParamPreampDrive, "12k", true, 12},
        // Numbers, signs and clamping.
        {kParamOutputTrim, "-6.5 dB", true, -6.5},
        {kParamOutputTrim, "+3", true, 3},
        {kParamOutputTrim, "-99", true, -24},
        {kParamStereoWidth, "9999 %", true, 160},
        {kParamPreampDrive, "1e-400", true, 0},
        {kParamPreampDrive, ".5", true, 0.5},
        {kParamPreampDrive, "abc", false, 0},
        {kParamPreampDrive, "", false, 0},
        {kParamPreampDrive, "   ", false, 0},
        {kParamPreampDrive, "--5", false, 0},
        {kParamPreampDrive, "+-5", false, 0},
        {kParamPreampDrive, "1e400", false, 0},
        {kParamPreampDrive, "inf", false, 0},
        {kParamPreampDrive, "-infinity", false, 0},
        {kParamPreampDrive, "nan", false, 0},
        // A number run into other characters is refused, not read as its first digits.
        {kParamPreampDrive, "0x1A", false, 0},
        {kParamPreampDrive, "1e", false, 0},
        {kParamPreampDrive, "1E+", false, 0},
        {kParamPreampDrive, "1.2.3", false, 0},
        {kParamPreampDrive, "5,8", false, 0},
        {kParamPreampDrive, "7-", false, 0},
        {kParamRoutingMode, "0x2", false, 0},
        {kParamPreampDrive, "7%", true, 7},
        {kParamPreampDrive, "7\t", true, 7},
        {kParamPreampDrive, "1e1dB", true, 10},
        {30, "5", false, 0},
        // Choice names, searched case-insensitively in index order.
        {kParamRoutingMode, "mode a2: 1024-mode steel plate", true, 2},
        {kParamRoutingMode, "Mode A2", false, 0},
        {kParamRoutingMode, "2", true, 2},
        {kParamRoutingMode, "2.6", true, 2},
        {kParamRoutingMode, "-3", true, 0},
        {kParamDriveCircuit, "1975 Diode-Bridge Chaos + Ferrite", true, 2},
        {kParamPreDelaySync, "1/16T", true, 3},
        {kParamPreDelaySync, "1/8T", true, 5},
        {kParamPreDelaySync, "1/8D", true, 6},
        {kParamPreDelaySync, "7", true, 7},
        {kParamPreDelaySync, "manual MS", true, 0},
        {kParamEnvTarget, "Circuit Drive", true, 1},
        {kParamLfoTarget, "dry / wet mix", true, 5},
        {kParamLfoShape, "Smooth S&H", true, 3},
        {kParamZeroLatency, "zero-latency live (0 smp)", true, 1},
        {kParamZeroLatency, "Linear-Phase HQ", true, 0},
        // Keywords after the choices.
        {kParamFreeze, "on", true, 1},
        {kParamFreeze, "FALSE", true, 0},
        {kParamMasterBypass, "mono", true, 1},
        {kParamLevelMatch, "true", true, 1},
        {kParamLevelMatch, "0.4", true, 0},
        {kParamLevelMatch, "0.5", true, 1},
        {kParamEnvTarget, "true", true, 5},
        {kParamLfoShape, "off", true, 0},
        {kParamSpringCrash, "", false, 0},
    };
    for (const Case& c : cases) {
        // The start value lies outside the expected results, so a parser that writes its output
        // before it fails is noticed.
        double plain = -12345.0;
        // A choice matches when the typed text contains its whole name. "Mode A2" holds no
        // complete name and is refused. "1/8T" finds its own entry at index 5 before "1/8" at 6,
        // but "1/8D" reaches "1/8" first and gives 6, not 7. Keywords pick the ends of the range:
        // "true" on the envelope target gives 5, the maximum.
        const bool ok = parseTextToPlain(c.id, c.text, plain);
        EXPECT_EQ(ok, c.ok) << "id " << c.id << " '" << c.text << "'";
        if (c.ok) EXPECT_NEAR(plain, c.plain, 1e-9) << "id " << c.id << " '" << c.text << "'";
        else EXPECT_EQ(plain, -12345.0) << "a failed parse must leave the value alone";
    }
    double plain = 1.0;
    EXPECT_FALSE(parseTextToPlain(kParamPreampDrive, nullptr, plain));
    EXPECT_EQ(plain, 1.0);
}

// Whatever the display shows, typing it back gives the value again (to the
// shown precision). The one documented exception is "1/8D", which reads as
// "1/8" because choices are matched in index order.
TEST(ParameterText, DisplayTextParsesBack) {
    for (uint32_t id = 0; id < kNumParameters; ++id) {
        const ParameterMetadata& m = kMeta[id];
        SCOPED_TRACE(m.name);
        if (m.steps > 0) {
            for (int k = 0; k <= m.steps; ++k) {
                double back = -1;
                // k is passed as the plain value itself, not minValue + k, so this relies on
                // stepped parameters starting at 0. ASSERT keeps the comparison below from running
                // on a value that was not parsed.
                ASSERT_TRUE(parseTextToPlain(id, format(id, k).c_str(), back));
                EXPECT_EQ(back, (id == kParamPreDelaySync && k == 7) ? 6 : k);
            }
            continue;
        }
        // The twentieths matter for parameters shown with one decimal over a small range. They
        // give Preamp Drive steps of 1.5 dB and Output Trim steps of 2.4 dB, which the text shows
        // in full. A grid of 64 would give 0.46875 dB, shown as "0.5 dB", an error of 0.031
        // against a tolerance of 0.0051.
        for (int i = 0; i <= 20; ++i) {
            const double p = normalizedToPlain(id, i / 20.0);
            const std::string text = format(id, p);
            // Starting from NaN makes the comparison below fail if the parser reports success
            // without writing a value.
            double back = kNaN;
            ASSERT_TRUE(parseTextToPlain(id, text.c_str(), back)) << text;
            // Half a unit in the last shown digit: 0.5 for whole numbers (wide
            // ranges), 0.005 for two decimals, 0.5 % for the kHz and seconds forms.
            const double tol = std::max(0.006 * std::fabs(p), 0.0051) + (m.maxValue >= 100 ? 0.5 : 0.0);
            // Example for the kHz form: at 1005 Hz, two decimals can be off by 5 Hz, and the
            // tolerance is 0.006 * 1005 + 0.5 = 6.53 Hz.
            EXPECT_NEAR(back, p, tol) << text;
        }
    }
}

namespace {

// Switches LC_NUMERIC to a comma-decimal locale for one test; builds one with
// localedef into a scratch folder when none is installed.
class CommaLocale {
public:
    // Tries the installed locales first and runs localedef only if none of them works. It may end
    // without a comma locale, so callers must ask active() before relying on it.
    CommaLocale() {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        // The name is copied because a later setlocale call may overwrite the string that the
        // returned pointer refers to.
        saved_ = previous ? previous : "C";
        if (tryNames()) return;
        // The process id in the folder name keeps test processes running at the same time out of
        // each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("vuru_locale_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        // Leaves active_ false when localedef is absent or reports failure. dir_ is already set by
        // then, so the destructor still removes the folder.
        if (std::system(cmd.c_str()) != 0) return;
        ::setenv("LOCPATH", dir_.c_str(), 1);
        // The second attempt can succeed because LOCPATH now points the C library at the folder
        // with the new locale.
        tryNames();
    }
    // The locale is restored before the folder that may hold its files is deleted.
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, saved_.c_str());
        if (!dir_.empty()) {
            ::unsetenv("LOCPATH");
            // With an error_code, remove_all reports trouble through it instead of throwing
            // filesystem_error out of a destructor.
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    bool active() const { return active_; }

private:
    // A locale that loads is not enough: a number is printed to see whether the decimal comma
    // really takes effect. A name that fails this probe stays set until the next one loads or the
    // destructor runs.
    bool tryNames() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_NUMERIC, name) == nullptr) continue;
            char probe[8];
            std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
            if (std::string(probe) == "1,5") return active_ = true;
        }
        return false;
    }
    std::string saved_;
    std::filesystem::path dir_;
    bool active_ = false;
};

}  // namespace

// Both directions are run under a comma locale, where printf and strtod would use "5,80". Text and
// numbers must keep the point, so the display and typed input mean the same on every system
// setting.
TEST(ParameterText, NumbersIgnoreTheProcessLocale) {
    std::string text, trimText;
    double plain = 0, trim = 0;
    bool ok = false, okTrim = false;
    {
        CommaLocale locale;
        // The skip returns from inside the block, so the locale object is still destroyed and the
        // old setting restored.
        if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale available";
        text = format(kParamToneCutoff, 5800);
        trimText = format(kParamOutputTrim, -6.5);
        ok = parseTextToPlain(kParamToneCutoff, "5.8 k", plain);
        okTrim = parseTextToPlain(kParamOutputTrim, "-6.5 dB", trim);
    }
    // Results are gathered inside the block and checked here, once the former locale is back, so
    // the checks and their messages run under the normal setting.
    EXPECT_EQ(text, "5.80 kHz");
    EXPECT_EQ(trimText, "-6.5 dB");
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(plain, 5800);
    EXPECT_TRUE(okTrim);
    EXPECT_DOUBLE_EQ(trim, -6.5);
}

// Index handling is the same for each listed id: too small gives the first name, too large the
// last. Parameters without choices have a count of 0 and give an empty string for whatever index
// is asked, including the count - 1 = -1 used below.
TEST(ParameterChoices, NamesAndCounts) {
    struct Case {
        uint32_t id;
        int count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {kParamRoutingMode, 3, "Mode B: Pure Circuit", "Mode A2: 1024-Mode Steel Plate"},
        {kParamDriveCircuit, 3, "1957 Broadcast Pentode + Nickel", "1975 Diode-Bridge Chaos + Ferrite"},
        {kParamEnvTarget, 6, "ZDF Cutoff", "Dry / Wet Mix"},
        {kParamLfoTarget, 6, "ZDF Cutoff", "Dry / Wet Mix"},
        {kParamLfoShape, 5, "Sine", "Organic Drift"},
        {kParamPreDelaySync, 9, "Manual ms", "1/4"},
        {kParamLevelMatch, 2, "Off", "On"},
        {kParamMasterBypass, 2, "Off", "On"},
        {kParamFreeze, 2, "Off", "On"},
        {kParamSpringCrash, 2, "Off", "On"},
        {kParamZeroLatency, 2, "Linear-Phase HQ", "Zero-Latency Live (0 smp)"},
        {kParamPreampDrive, 0, "", ""},
        {kParamOutputTrim, 0, "", ""},
        {30, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(parameterChoiceCount(c.id), c.count);
        EXPECT_STREQ(parameterChoiceName(c.id, 0), c.first);
        EXPECT_STREQ(parameterChoiceName(c.id, -5), c.first);
        EXPECT_STREQ(parameterChoiceName(c.id, c.count - 1), c.last);
        EXPECT_STREQ(parameterChoiceName(c.id, 1 << 30), c.last);
    }
    EXPECT_STREQ(enumChoiceString(kParamRoutingMode, 1), "Mode A1: 160-Stage Helical Spring");
    EXPECT_STREQ(enumChoiceString(kParamRoutingMode, -1), "Mode B: Pure Circuit");
    EXPECT_STREQ(enumChoiceString(kParamDriveCircuit, 9), "1975 Diode-Bridge Chaos + Ferrite");
    // enumChoiceString covers fewer parameters than parameterChoiceName: the LFO shape gives ""
    // here, while parameterChoiceName returns "Sine" for the same index.
    EXPECT_STREQ(enumChoiceString(kParamLfoShape, 0), "");
}
