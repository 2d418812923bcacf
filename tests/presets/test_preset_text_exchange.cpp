/*
 * Checks that a sound can travel between plugin instances as one line of text: a tag with a name
 * and the parameter record in hex digits. Export reads the current sound and name. Import replaces
 * sound, pickups and name and leaves an undo step, or refuses the text and changes nothing. The
 * helpers build texts from a known record, so that one detail at a time can be altered and its
 * effect seen alone.
 */
#include "presets/preset_text_exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "dsp/common/crc32.h"
#include "plugin/param_record.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/active_preset_name.h"
#include "presets/factory_presets.h"
#include "presets/preset_clipboard_text.h"
#include "presets/user_presets.h"
#include "tests/plugin/instance_support.h"
#include "tests/presets/user_preset_home.h"

namespace varnholt::plugin {
namespace {

using testing::UserPresetHome;

constexpr size_t kPrefixLength = 31;  // <OrrinwakePreset v="1.0" name="

// Formats a whole clipboard text and reads its data attribute back, so the tests get the
// formatter's own digits and need no second encoder.
std::string hexOf(const ParamRecordBytes& record) {
    const std::string text = formatPresetClipboardText("x", record);
    return std::string(clipboardAttribute(text, "data"));
}

// Escapes nothing: name and digits go in as given, which lets the tests put broken digits or odd
// lengths into an otherwise good tag.
std::string textWith(const std::string& name, const std::string& hex) {
    return "<OrrinwakePreset v=\"1.0\" name=\"" + name + "\" data=\"" + hex + "\"/>";
}

// The four numbers are the pickup positions in the order xL, yL, xR, yR. The tests recognise this
// record by decay 6.5, topology 2 and yL 0.75.
ParamRecordBytes someRecord() {
    dsp::VarnholtParams p;
    p.decaySeconds = 6.5;
    p.topology = 2;
    ParamRecordBytes bytes{};
    serializeParamsToBuffer(p, 0.25, 0.75, 0.5, 0.125, bytes.data(), bytes.size());
    return bytes;
}

class PresetTextExchange : public UserPresetHome {};

TEST_F(PresetTextExchange, ExportedTextRecreatesTheSoundInAnotherInstance) {
    auto from = makeInstance();
    from->loadPreset(17, false);
    // These values move the instance away from preset 17, so the text must carry the current sound
    // and not the factory record.
    from->storePlainValue(kParamReverbDecay, 4.75);
    from->storePlainValue(kParamLfoShape, 3.0);
    from->storePlainValue(kParamStereoWidth, 137.0);
    from->setPickupPositions(0.15, 0.85, 0.45, 0.55);
    const std::string text = exportPresetToClipboardText(*from);

    const std::string name = getFactoryPresets()[17].name;
    EXPECT_EQ(text.substr(0, kPrefixLength + name.size() + 8), "<OrrinwakePreset v=\"1.0\" name=\"" + name + "\" data=\"");
    // The 8 characters are the quote, the space and data=" after the name; the 3 are the closing
    // quote, slash and bracket. The 464 between them are the 232 bytes of the record at two digits
    // each.
    EXPECT_EQ(text.size(), kPrefixLength + name.size() + 8 + 464 + 3);
    EXPECT_EQ(text.substr(text.size() - 3), "\"/>");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const std::string hex(clipboardAttribute(text, "data"));
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(activePresetDisplayName(*from), name + " *");  // the marker is not exported

    auto to = makeInstance();
    to->storePlainValue(kParamMasterBypass, 1.0);
    ASSERT_TRUE(importPresetFromClipboardText(*to, text));
    testing::expectRecordsNear(to->buildEngineParams(), from->buildEngineParams());
    EXPECT_FLOAT_EQ(to->gestures.xL.load(), from->gestures.xL.load());
    EXPECT_FLOAT_EQ(to->gestures.yL.load(), from->gestures.yL.load());
    EXPECT_FLOAT_EQ(to->gestures.xR.load(), from->gestures.xR.load());
    EXPECT_FLOAT_EQ(to->gestures.yR.load(), from->gestures.yR.load());
    EXPECT_EQ(activePresetDisplayName(*to), name);
    EXPECT_EQ(to->getPlainParam(kParamMasterBypass), 1.0);  // bypass stays
    // The import gives a custom name but no user file. The factory index stays at 0, and undo
    // returns to the record of that preset.
    EXPECT_EQ(to->activeFactoryPreset.load(), 0);
    EXPECT_EQ(activeUserPresetStem(*to), "");
    EXPECT_TRUE(to->engineSnapPending.load());
    ASSERT_TRUE(to->undo());
    testing::expectRecordsNear(to->buildEngineParams(), getFactoryPresets()[0].record);
}

// Each replaced byte gives one space, so the length stays: CR LF becomes two spaces. In metadata=
// the equals sign has to go, because with the closing quote behind it the name would hold data="
// and a search for that key could stop inside the name.
TEST_F(PresetTextExchange, NamesThatWouldBreakTheLineOrTheTagAreExportedWithSpaces) {
    const struct {
        const char* label;
        std::string name;
        std::string exported;
    } cases[] = {
        {"quotes and brackets", "Say \"hi\" <now>", "Say  hi   now "},
        {"line breaks and tab", "a\r\nb\tc", "a  b c"},
        {"ends like the data key", "metadata=", "metadata "},
        {"UTF-8 untouched", "Hall \xE2\x80\x94 big", "Hall \xE2\x80\x94 big"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto from = makeInstance();
        from->setPresetIdentity(c.name, "");
        const std::string text = exportPresetToClipboardText(*from);
        EXPECT_EQ(std::string(clipboardAttribute(text, "name")), c.exported);
        auto to = makeInstance();
        ASSERT_TRUE(importPresetFromClipboardText(*to, text));
        EXPECT_EQ(to->customNameCopy(), c.exported);
    }
}

TEST_F(PresetTextExchange, AcceptedTextsAndTheNamesTheyGive) {
    const std::string hex = hexOf(someRecord());
    std::string lower = hex;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string hundred(100, 'n');
    // 30 characters of three bytes make 90 bytes. A cut at 80 would split the 27th character, so
    // the name ends after 26 of them, at 78 bytes.
    std::string euros;
    for (int i = 0; i < 30; ++i) euros += "\xE2\x82\xAC";
    // An absent and an empty name both get the stock name. The last case has no angle brackets:
    // the word OrrinwakePreset and the attributes are enough.
    const struct {
        const char* label;
        std::string text;
        std::string name;
    } cases[] = {
        {"chatter around the tag", "hey, try this one:\n  " + textWith("Night Hall", hex) + "  \ncheers!", "Night Hall"},
        {"no name attribute", "<OrrinwakePreset data=\"" + hex + "\"/>", "Imported Clipboard Preset"},
        {"empty name", textWith("", hex), "Imported Clipboard Preset"},
        {"100-character name", textWith(hundred, hex), std::string(80, 'n')},
        {"multi-byte name cut between characters", textWith(euros, hex), euros.substr(0, 78)},
        {"lower-case digits", textWith("low", lower), "low"},
        {"attributes outside the tag", "OrrinwakePreset name=\"loose\" data=\"" + hex + "\"", "loose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto inst = makeInstance();
        ASSERT_TRUE(importPresetFromClipboardText(*inst, c.text));
        EXPECT_EQ(inst->customNameCopy(), c.name);
        EXPECT_EQ(inst->buildEngineParams().decaySeconds, 6.5);
        EXPECT_EQ(inst->buildEngineParams().topology, 2);
        EXPECT_NEAR(inst->gestures.yL.load(), 0.75, 1e-6);
    }
}

TEST_F(PresetTextExchange, RefusedTextsChangeNothing) {
    const std::string hex = hexOf(someRecord());
    std::string badCrc = hex;
    // Swaps one digit for another valid one, so the hex still decodes and only the record's
    // checksum can refuse it.
    badCrc[100] = badCrc[100] == '0' ? '1' : '0';
    std::string withG = hex;
    withG[10] = 'G';
    std::string spaced = hex;
    spaced[20] = ' ';
    std::string padded = textWith("x", hex);
    // A good preset followed by spaces, one byte over the limit, so the length alone gets it
    // refused.
    padded.resize(16385, ' ');
    // 462 and 466 digits are 231 and 233 bytes, one off the record's 232 on either side.
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"462 digits", textWith("x", hex.substr(0, 462))},
        {"466 digits", textWith("x", hex + "00")},
        {"a G", textWith("x", withG)},
        {"a space", textWith("x", spaced)},
        {"record CRC", textWith("x", badCrc)},
        {"tag in another case", "<orrinwakepreset name=\"x\" data=\"" + hex + "\"/>"},
        {"no tag", "name=\"x\" data=\"" + hex + "\""},
        {"no closing quote", "<OrrinwakePreset data=\"" + hex},
        {"no data", "<OrrinwakePreset name=\"x\"/>"},
        {"longer than 16384 bytes", padded},
    };
    // One modified instance serves all the cases, so a change that a refused text let through
    // would show. Neither loadPreset with false nor storePlainValue leaves an undo step here,
    // which is why canUndo must stay false.
    auto inst = makeInstance();
    inst->loadPreset(33, false);
    inst->storePlainValue(kParamReverbDecay, 1.25);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(importPresetFromClipboardText(*inst, c.text));
        EXPECT_EQ(inst->getPlainParam(kParamReverbDecay), 1.25);
        EXPECT_EQ(inst->customNameCopy(), "");
        EXPECT_TRUE(inst->presetDirty.load());
        EXPECT_FALSE(inst->canUndo());
    }
    // Exactly 16384 bytes is still accepted.
    padded.resize(16384);
    EXPECT_TRUE(importPresetFromClipboardText(*inst, padded));
}

TEST_F(PresetTextExchange, ImportHonoursTheMixLockAndClearsTheUserStem) {
    auto from = makeInstance();
    from->loadPreset(60, false);
    const std::string text = exportPresetToClipboardText(*from);

    auto to = makeInstance();
    // The identity is set without saving a file, to give the import a stem to clear. The lock must
    // be on before the import, which then keeps 12.0 and 3.5 and takes the decay from preset 60.
    to->setPresetIdentity("Mine", "Mine");
    to->storePlainValue(kParamDryWetMix, 12.0);
    to->storePlainValue(kParamOutputTrim, 3.5);
    to->setMixLock(true);
    ASSERT_TRUE(importPresetFromClipboardText(*to, text));
    EXPECT_EQ(to->getPlainParam(kParamDryWetMix), 12.0);
    EXPECT_EQ(to->getPlainParam(kParamOutputTrim), 3.5);
    EXPECT_EQ(to->buildEngineParams().decaySeconds, from->buildEngineParams().decaySeconds);
    EXPECT_EQ(activeUserPresetStem(*to), "");
    EXPECT_EQ(to->customNameCopy(), getFactoryPresets()[60].name);
}

}  // namespace
}  // namespace varnholt::plugin
