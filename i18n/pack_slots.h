// Names of the language-pack slots used by the editor.
#pragma once

namespace varnholt::i18n::slot {

// These numbers index LanguagePack::text, so a change here must be matched by the slot numbers in
// the language packs.
inline constexpr int kReadyHint = 0;
inline constexpr int kFineTuneTag = 1;
inline constexpr int kFineTuneTip = 2;
inline constexpr int kHelpMenuHeading = 3;
inline constexpr int kLanguageMenuHeading = 4;
inline constexpr int kAutoFollowOsLanguage = 5;
inline constexpr int kHintsRowOn = 6;
inline constexpr int kHintsRowOff = 7;
inline constexpr int kOpenManualRow = 8;
inline constexpr int kHintsSwitchedOn = 9;
inline constexpr int kHintsSwitchedOff = 10;
inline constexpr int kKnobShortcut = 11;
inline constexpr int kRoutingShortcut = 15;
// The last slot before the knob texts, which start at 17.
inline constexpr int kCircuitShortcut = 16;
inline constexpr int kMixLockBadgeOn = 119;
inline constexpr int kMixLockBadgeOff = 120;

// Knob i (0..18): title at 17 + 2i, description at 18 + 2i.
constexpr int knobTitle(int knobIndex) { return 17 + 2 * knobIndex; }
// Knob 18 has its title at 53 and its description at 54, the last slot of the knob range. The
// index isn't checked here.
constexpr int knobDescription(int knobIndex) { return 18 + 2 * knobIndex; }

// First slots of the help cards.
inline constexpr int kDocUndoRedo = 59;
// Cards take four slots, so this one starts right after 59-62.
inline constexpr int kDocAbCompare = 63;
inline constexpr int kDocPresetStep = 67;
inline constexpr int kDocFavorite = 71;
inline constexpr int kDocPresetBrowser = 75;
inline constexpr int kDocSave = 79;
inline constexpr int kDocMixLock = 83;
inline constexpr int kDocCrash = 87;
inline constexpr int kDocFreeze = 91;
inline constexpr int kDocLevelMatch = 95;
inline constexpr int kDocZeroLatency = 99;
inline constexpr int kDocBypass = 103;
inline constexpr int kDocZoom = 107;
inline constexpr int kDocLanguage = 111;
// Ends at 118; the two mix lock badges at 119 and 120 separate it from the next card.
inline constexpr int kDocHelp = 115;
// Room for three modes, at 121, 125 and 129; a fourth would run into the circuit cards.
inline constexpr int kDocRoutingMode0 = 121;  // + 4 per mode
// Room for three circuits, at 133, 137 and 141.
inline constexpr int kDocCircuit0 = 133;      // + 4 per circuit
inline constexpr int kDocTankCanvas = 145;
inline constexpr int kDocMeters = 149;
inline constexpr int kDocScope = 153;
inline constexpr int kDocPreDelaySync = 157;
inline constexpr int kDocWetDuck = 161;
inline constexpr int kDocEnvTarget = 165;
inline constexpr int kDocOrganicDrift = 169;
inline constexpr int kDocLfoWave = 173;
// Fills 177-180, the end of the pack; another card needs a larger kLanguagePackSlots.
inline constexpr int kDocLfoTarget = 177;

}  // namespace varnholt::i18n::slot
