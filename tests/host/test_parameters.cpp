// The controller side: parameter information, value texts both ways, the
// program-change parameter and the program list.
#include <cmath>
#include <cstring>

#include "tests/host/vst3_test_host.h"

using namespace Steinberg;
using vst3_test::Instance;
using vst3_test::stateOf;
using vuru::MemoryStream;

namespace {

// Drives a plug-in instance's controller and unit interfaces and compares the answers with values
// written out in tables. Each test builds its own Instance, so no state carries over from one test
// to the next. Texts cross the interface as zero-terminated UTF-16, and the helpers below convert
// them to and from plain chars. Programs are reached two ways, as a list of 72 names and as a
// stepped parameter whose normalized value is index / 71, and the tests check that the two agree.
// Some calls take a parameter's index and others its id, which differ for the program parameter:
// index 30, id 1000.
constexpr Vst::ParamID kProgram = 1000;
constexpr int kCanAutomate = Vst::ParameterInfo::kCanAutomate;
constexpr int kIsList = Vst::ParameterInfo::kIsList;
constexpr int kIsBypass = Vst::ParameterInfo::kIsBypass;
constexpr int kIsProgram = Vst::ParameterInfo::kIsProgramChange;

// Keeps the low byte of each UTF-16 unit, so only ASCII text is sure to survive: U+0141 would come
// out as 'A'. The input must end in a zero unit.
std::string narrow(const char16* s) {
  std::string out;
  for (; *s != 0; ++s) out += static_cast<char>(*s);
  return out;
}

// Text longer than 127 characters is cut, because the last of the 128 units is kept for the
// terminator.
void widen(const char* text, Vst::String128 out) {
  std::size_t i = 0;
  // The step through unsigned char keeps a byte such as 0xB5 at 0x00B5; a signed char would be
  // extended to 0xFFB5.
  for (; text[i] != 0 && i < 127; ++i) out[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
  out[i] = 0;
}

// The index is zero-based and the list id is fixed at 1. The buffer starts zeroed, so narrow()
// finds an end even if the call fails without writing. EXPECT is used because ASSERT cannot leave
// a function that returns a value.
std::string programName(Instance& p, int32 index) {
  Vst::String128 name{};
  EXPECT_EQ(p.units->getProgramName(1, index, name), kResultOk);
  return narrow(name);
}

// Takes a parameter id, not an index, and a normalized value; callers with a plain value convert
// it first.
std::string textOf(Instance& p, Vst::ParamID id, double normalized) {
  Vst::String128 text{};
  EXPECT_EQ(p.controller->getParamStringByValue(id, normalized, text), kResultOk);
  return narrow(text);
}

}  // namespace

TEST(Parameters, InformationForEveryIndex) {
  Instance p;
  ASSERT_EQ(p.controller->getParameterCount(), 31);
  struct Case {
    int32 index;
    Vst::ParamID id;
    const char* title;
    const char* shortTitle;
    const char* units;
    // Number of states minus one: 2 for three routing modes, 1 for a switch, 71 for 72 programs,
    // and 0 for a continuous parameter.
    int32 steps;
    int flags;
  } cases[] = {
      {0, 0, "Routing Mode", "Mode", "mode", 2, kCanAutomate | kIsList},
      {5, 5, "Reverb Decay", "Decay", "s", 0, kCanAutomate},
      {11, 11, "Dry / Wet Mix", "Mix", "%", 0, kCanAutomate},
      {12, 12, "Smart Level Match", "LevelMtch", "", 1, kCanAutomate},
      {14, 14, "Master Bypass", "Bypass", "", 1, kCanAutomate | kIsBypass},
      {24, 24, "Pre-Delay Sync", "Sync", "div", 8, kCanAutomate | kIsList},
      {29, 29, "Output Trim", "OutTrim", "dB", 0, kCanAutomate},
      {30, kProgram, "Program", "Prog", "", 71, kCanAutomate | kIsList | kIsProgram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Vst::ParameterInfo info{};
    // A value the call must overwrite. With the zero from the initializer, the unitId check below
    // would pass even if the field were never written.
    info.unitId = 99;
    ASSERT_EQ(p.controller->getParameterInfo(c.index, info), kResultOk);
    EXPECT_EQ(info.id, c.id);
    EXPECT_EQ(narrow(info.title), c.title);
    EXPECT_EQ(narrow(info.shortTitle), c.shortTitle);
    EXPECT_EQ(narrow(info.units), c.units);
    EXPECT_EQ(info.stepCount, c.steps);
    // Compared as a whole, so an extra flag fails just as a missing one does.
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_EQ(info.unitId, 0);
  }
  Vst::ParameterInfo info{};
  // Valid indices run from 0 to 30, so these are the first values beyond either end.
  EXPECT_EQ(p.controller->getParameterInfo(31, info), kInvalidArgument);
  EXPECT_EQ(p.controller->getParameterInfo(-1, info), kInvalidArgument);
  // Exactly one bypass parameter, and every id is distinct.
  int bypassCount = 0;
  std::vector<Vst::ParamID> ids;
  for (int32 i = 0; i < 31; ++i) {
    ASSERT_EQ(p.controller->getParameterInfo(i, info), kResultOk);
    bypassCount += (info.flags & kIsBypass) ? 1 : 0;
    // Each id is compared with those collected before it, so every pair is checked once.
    for (Vst::ParamID seen : ids) EXPECT_NE(seen, info.id);
    ids.push_back(info.id);
  }
  EXPECT_EQ(bypassCount, 1);
}

TEST(Parameters, DefaultsAreTheTableDefaultsNormalized) {
  Instance p;
  Vst::ParameterInfo info{};
  ASSERT_EQ(p.controller->getParameterInfo(6, info), kResultOk);
  // Index 6 runs from 80 to 20000 with a skew exponent of 2.2: (5800 - 80) / 19920 is about 0.287,
  // and its 2.2th root is about 0.567. The next line repeats that rounded figure, so the formula
  // itself is checked against a plain number.
  EXPECT_NEAR(info.defaultNormalizedValue, std::pow((5800.0 - 80.0) / (20000.0 - 80.0), 1.0 / 2.2), 1e-12);
  EXPECT_NEAR(info.defaultNormalizedValue, 0.567, 0.001);
  ASSERT_EQ(p.controller->getParameterInfo(0, info), kResultOk);
  EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 1.0);  // routing mode 2 of 0..2
  ASSERT_EQ(p.controller->getParameterInfo(30, info), kResultOk);
  EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.0);
}

// Formatting goes from plain to normalized to text, parsing from text to normalized to plain, so
// both directions also pass through the parameter's value curve.
TEST(Parameters, ValueTextsBothWays) {
  Instance p;
  struct Case {
    Vst::ParamID id;
    double plain;
    const char* text;
  } shown[] = {{6, 5800.0, "5.80 kHz"}, {29, 0.0, "+0.0 dB"}, {17, -45.0, "-45 %"},
               {16, 1500.0, "1.50 s"},  {3, 0.48, "0.48"},    {0, 1.0, "Mode A1: 160-Stage Helical Spring"}};
  for (const Case& c : shown) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textOf(p, c.id, p.controller->plainParamToNormalized(c.id, c.plain)), c.text);
  }
  struct Parse {
    Vst::ParamID id;
    const char* text;
    tresult result;
    // Compared only when the text is accepted; the zeros in refused rows are fillers. Some
    // accepted numbers end at a range limit: "2 k" gives 600 for id 10, and "120 ms" gives 0.3 for
    // id 5, which counts in seconds.
    double plain;
  } parsed[] = {{10, "2 k", kResultOk, 600.0},  {16, "1.5 s", kResultOk, 1500.0}, {5, "120 ms", kResultOk, 0.3},
                {2, "abc", kResultFalse, 0.0},  {26, "on", kResultOk, 1.0},       {24, "1/16T", kResultOk, 3.0},
                {0, "Mode A2", kResultFalse, 0}, {29, "-3", kResultOk, -3.0},  {29, "+3 dB", kResultOk, 3.0},
                {6, "5.8k", kResultOk, 5800.0},
                // Text that is not a number in an accepted form is refused, never read as 0 or 1.
                {2, "0x1A", kResultFalse, 0},   {2, "1e", kResultFalse, 0},       {29, "--3", kResultFalse, 0},
                {5, "1.2.3", kResultFalse, 0},  {5, "2,5 s", kResultFalse, 0},    {24, "0x7", kResultFalse, 0}};
  for (const Parse& c : parsed) {
    SCOPED_TRACE(c.text);
    Vst::String128 text{};
    widen(c.text, text);
    // Lies outside 0..1, so a refused text that still wrote a result would show up.
    double normalized = -1.0;
    EXPECT_EQ(p.controller->getParamValueByString(c.id, text, normalized), c.result);
    if (c.result == kResultOk) {
      EXPECT_NEAR(p.controller->normalizedParamToPlain(c.id, normalized), c.plain, 1e-9);
    } else {
      EXPECT_EQ(normalized, -1.0) << "a refused text leaves the value alone";
    }
  }
  // Text beyond ASCII is narrowed to '?', never read as something else.
  Vst::String128 odd{};
  odd[0] = u'4';
  odd[1] = 0x00B5;  // micro sign
  odd[2] = u's';
  odd[3] = 0;
  double normalized = 0.0;
  // The text counts as 4 in parameter 5's own unit, seconds; the unreadable character does not
  // cause a refusal.
  EXPECT_EQ(p.controller->getParamValueByString(5, odd, normalized), kResultOk);
  EXPECT_NEAR(p.controller->normalizedParamToPlain(5, normalized), 4.0, 1e-9);

  Vst::String128 text{};
  // 30 is the program parameter's index. These calls look parameters up by id, and no parameter
  // has the id 30.
  EXPECT_EQ(p.controller->getParamStringByValue(30, 0.5, text), kInvalidArgument);
  EXPECT_EQ(p.controller->getParamValueByString(30, text, normalized), kInvalidArgument);
  EXPECT_EQ(p.controller->getParamValueByString(5, nullptr, normalized), kInvalidArgument);
}

TEST(Parameters, ProgramParameterTextsAndMapping) {
  Instance p;
  EXPECT_EQ(textOf(p, kProgram, 1.0), programName(p, 71));
  EXPECT_EQ(textOf(p, kProgram, 0.0), programName(p, 0));
  // Normalized values below 0 are clamped to the first program.
  EXPECT_EQ(textOf(p, kProgram, -3.0), programName(p, 0));
  EXPECT_EQ(textOf(p, kProgram, 5.0 / 71.0), programName(p, 5));
  // Names carry a one-based number, so index 71 reads "72. ".
  EXPECT_EQ(programName(p, 71).substr(0, 4), "72. ");

  // A bare number is the zero-based index: "12" gives 12 / 71, the program whose name starts with
  // "13. ". A full name is matched as a name, so the one starting with "08. " gives 7 / 71 and not
  // 8 / 71. Whole numbers out of range are clamped, even one too long for 64 bits, while malformed
  // numbers and fractions are refused.
  struct Case {
    std::string text;
    tresult result;
    double normalized;
  } cases[] = {{"12", kResultOk, 12.0 / 71.0},     {"99", kResultOk, 1.0},
               {"-4", kResultOk, 0.0},             {programName(p, 7), kResultOk, 7.0 / 71.0},
               {"Default", kResultFalse, 0.0},     {" 12 ", kResultOk, 12.0 / 71.0},
               {"+3", kResultOk, 3.0 / 71.0},      {"99999999999999999999", kResultOk, 1.0},
               {"0x1A", kResultFalse, 0.0},        {"1e", kResultFalse, 0.0},
               {"--3", kResultFalse, 0.0},         {"+-3", kResultFalse, 0.0},
               {"7.5", kResultFalse, 0.0},         {"", kResultFalse, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Vst::String128 text{};
    widen(c.text.c_str(), text);
    double normalized = -1.0;
    EXPECT_EQ(p.controller->getParamValueByString(kProgram, text, normalized), c.result);
    if (c.result == kResultOk) {
      EXPECT_DOUBLE_EQ(normalized, c.normalized);
    }
  }
  EXPECT_DOUBLE_EQ(p.controller->normalizedParamToPlain(kProgram, 0.5), 36.0);  // 35.5 rounds away
  EXPECT_DOUBLE_EQ(p.controller->normalizedParamToPlain(kProgram, 2.0), 71.0);
  EXPECT_DOUBLE_EQ(p.controller->normalizedParamToPlain(kProgram, -1.0), 0.0);
  // Twice the highest index is clamped to 71 / 71.
  EXPECT_DOUBLE_EQ(p.controller->plainParamToNormalized(kProgram, 142.0), 1.0);
  // This direction does not round to a whole program: 35.5 / 71 is exactly 0.5, though 0.5 maps
  // back to 36.
  EXPECT_DOUBLE_EQ(p.controller->plainParamToNormalized(kProgram, 71.0 / 2), 0.5);
  // These three return a bare double and have no way to report an error, so an unknown id reads as
  // 0. The setter below returns a result code and refuses instead.
  EXPECT_DOUBLE_EQ(p.controller->normalizedParamToPlain(999, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(p.controller->plainParamToNormalized(999, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(999), 0.0);
  EXPECT_EQ(p.controller->setParamNormalized(30, 0.5), kInvalidArgument);
  EXPECT_EQ(p.controller->setParamNormalized(999, 0.5), kInvalidArgument);
}

// Bypass (14) and zero latency (13) must survive a program change, while an ordinary parameter
// such as decay (5) takes the preset's value.
TEST(Parameters, ProgramChangeLoadsThePresetOnceAndKeepsHostSwitches) {
  Instance p;
  p.start();
  p.setPlain(14, 1.0);  // bypass on
  p.setPlain(13, 1.0);  // zero latency on
  p.setPlain(5, 9.5);
  ASSERT_EQ(p.controller->setParamNormalized(kProgram, 3.0 / 71.0), kResultOk);
  EXPECT_DOUBLE_EQ(p.controller->getParamNormalized(kProgram), 3.0 / 71.0);
  EXPECT_DOUBLE_EQ(p.plain(14), 1.0);
  EXPECT_DOUBLE_EQ(p.plain(13), 1.0);
  const double presetDecay = p.plain(5);
  // Shows that 9.5 is not the preset's own decay; otherwise the later check that the edit survives
  // would prove nothing.
  EXPECT_NE(presetDecay, 9.5);
  const std::vector<std::uint8_t> loaded = stateOf(p.component);

  // The same program again is no change: an edit made since survives.
  p.setPlain(5, 9.5);
  ASSERT_EQ(p.controller->setParamNormalized(kProgram, 3.0 / 71.0), kResultOk);
  EXPECT_DOUBLE_EQ(p.plain(5), 9.5);

  // A fresh instance reaching program 3 through a parameter queue in
  // process ends in the same state as the controller call.
  Instance q;
  q.start();
  // The same two switches as on p. They outlast the program change and are part of the state, so
  // the blobs could not match without them.
  q.setPlain(14, 1.0);
  q.setPlain(13, 1.0);
  vuru::ParameterChanges changes;
  changes.add(kProgram, 10, 3.0 / 71.0);
  vst3_test::Buffers b(2, 2, 64);
  ASSERT_EQ(b.process(q.processor, 0, 64, &changes), kResultOk);
  EXPECT_DOUBLE_EQ(q.plain(5), presetDecay);
  // Byte equality covers everything the state saves, not just the decay.
  EXPECT_EQ(stateOf(q.component), loaded);
}

TEST(Parameters, MixLockKeepsTheMixGroupAcrossProgramChanges) {
  // The mix lock is part of the state blob (byte 233); switch it on there.
  Instance p;
  p.start();
  // Values for the five parameters of the mix group (11, 12, 23, 24 and 29), which the program
  // change must leave alone.
  p.setPlain(11, 64.0);
  p.setPlain(12, 0.0);
  p.setPlain(23, 120.0);
  p.setPlain(24, 5.0);
  p.setPlain(29, -6.5);
  std::vector<std::uint8_t> blob = stateOf(p.component);
  blob[233] = 1;
  // The checksum covers the first 476 bytes, so it has to be computed after byte 233 has changed.
  const std::uint32_t crc = vst3_test::crc32(blob.data(), 476);
  // Stored with the lowest byte first in bytes 476 to 479: 0x11223344 becomes 44 33 22 11.
  for (int k = 0; k < 4; ++k) blob[476 + k] = static_cast<std::uint8_t>(crc >> (8 * k));
  MemoryStream stream(blob);
  ASSERT_EQ(p.component->setState(&stream), kResultOk);

  ASSERT_EQ(p.controller->setParamNormalized(kProgram, 20.0 / 71.0), kResultOk);
  EXPECT_DOUBLE_EQ(p.plain(11), 64.0);
  EXPECT_DOUBLE_EQ(p.plain(12), 0.0);
  EXPECT_DOUBLE_EQ(p.plain(23), 120.0);
  EXPECT_DOUBLE_EQ(p.plain(24), 5.0);
  EXPECT_DOUBLE_EQ(p.plain(29), -6.5);

  // Without the lock the same program brings its own values.
  Instance q;
  q.start();
  q.setPlain(11, 64.0);
  q.setPlain(29, -6.5);
  ASSERT_EQ(q.controller->setParamNormalized(kProgram, 20.0 / 71.0), kResultOk);
  // Fails only if both values stayed, so a preset that happens to share one of them does not break
  // the test.
  EXPECT_FALSE(q.plain(11) == 64.0 && q.plain(29) == -6.5);
}

TEST(Parameters, UnitAndProgramList) {
  Instance p;
  ASSERT_EQ(p.units->getUnitCount(), 1);
  Vst::UnitInfo unit{};
  ASSERT_EQ(p.units->getUnitInfo(0, unit), kResultOk);
  EXPECT_EQ(unit.id, 0);
  // No parent: unit 0 is the root.
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(narrow(unit.name), "Root");
  EXPECT_EQ(unit.programListId, 1);
  EXPECT_EQ(p.units->getUnitInfo(1, unit), kInvalidArgument);

  ASSERT_EQ(p.units->getProgramListCount(), 1);
  Vst::ProgramListInfo list{};
  ASSERT_EQ(p.units->getProgramListInfo(0, list), kResultOk);
  EXPECT_EQ(list.id, 1);
  EXPECT_EQ(narrow(list.name), "Factory Presets");
  // One more than the program parameter's step count of 71.
  EXPECT_EQ(list.programCount, 72);
  EXPECT_EQ(p.units->getProgramListInfo(1, list), kInvalidArgument);

  Vst::String128 value{};
  ASSERT_EQ(p.units->getProgramInfo(1, 0, "MusicalCategory", value), kResultOk);
  EXPECT_EQ(narrow(value), "Vocals");
  ASSERT_EQ(p.units->getProgramInfo(1, 1, "PlugType", value), kResultOk);
  EXPECT_EQ(narrow(value), "Mix Bus & Iron");
  // An unknown attribute on a valid program is answered with kResultFalse, whereas a bad list id,
  // index or null attribute name is an invalid argument.
  EXPECT_EQ(p.units->getProgramInfo(1, 0, "Tags", value), kResultFalse);
  // A null output is accepted here and for getProgramName below; the call still reports whether
  // the entry exists.
  EXPECT_EQ(p.units->getProgramInfo(1, 0, "PlugType", nullptr), kResultOk);
  EXPECT_EQ(p.units->getProgramInfo(2, 0, "PlugType", value), kInvalidArgument);
  EXPECT_EQ(p.units->getProgramInfo(1, 72, "PlugType", value), kInvalidArgument);
  EXPECT_EQ(p.units->getProgramInfo(1, 0, nullptr, value), kInvalidArgument);

  std::vector<std::string> names;
  for (int32 i = 0; i < 72; ++i) {
    names.push_back(programName(p, i));
    char prefix[16];
    // Gives "01. " to "72. ", four characters each, which is why the first four of the name are
    // compared.
    std::snprintf(prefix, sizeof prefix, "%02d. ", i + 1);
    EXPECT_EQ(names.back().substr(0, 4), prefix);
  }
  Vst::String128 name{};
  EXPECT_EQ(p.units->getProgramName(1, 72, name), kInvalidArgument);
  EXPECT_EQ(p.units->getProgramName(1, -1, name), kInvalidArgument);
  EXPECT_EQ(p.units->getProgramName(0, 0, name), kInvalidArgument);
  EXPECT_EQ(p.units->getProgramName(1, 0, nullptr), kResultOk);

  EXPECT_EQ(p.units->hasProgramPitchNames(1, 0), kResultFalse);
  EXPECT_EQ(p.units->getProgramPitchName(1, 0, 60, name), kResultFalse);
  EXPECT_EQ(p.units->getSelectedUnit(), 0);
  EXPECT_EQ(p.units->selectUnit(0), kResultOk);
  EXPECT_EQ(p.units->selectUnit(1), kInvalidArgument);
  // Starts at a value other than 0, so the check below shows that the call wrote it.
  Vst::UnitID unitId = 5;
  EXPECT_EQ(p.units->getUnitByBus(Vst::kAudio, Vst::kInput, 0, 1, unitId), kResultOk);
  EXPECT_EQ(unitId, 0);
  // Unit 0 is tied to audio input bus 0; the event bus and a second audio bus have no unit.
  EXPECT_EQ(p.units->getUnitByBus(Vst::kEvent, Vst::kInput, 0, 0, unitId), kResultFalse);
  EXPECT_EQ(p.units->getUnitByBus(Vst::kAudio, Vst::kInput, 1, 0, unitId), kResultFalse);
  EXPECT_EQ(p.units->setUnitProgramData(1, 0, nullptr), kNotImplemented);
}
