/*
 * Clicks toolbar pills, panel switches and menu rows at fixed window points and checks the edit,
 * host request, status text or saved preference that follows. The recorder gestures_ supplies the
 * parameter values the view works from and logs its calls. Tests that need an extra callback copy
 * gestures_.callbacks(), add to the copy and build the view from it. Language and hint choices
 * live in global caches that clicks write and tests read or set directly. Undo and redo run
 * against a real instance, whose values they change.
 */
#include "interaction_test_support.h"

#include <fstream>
#include <sstream>

#include "i18n/ui_lang.h"
#include "plugin/varnholt_plugin_instance.h"
#include "ui/editor/status_texts.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;
using up::MouseButton;

namespace {

// x is the middle of the pill and y a fixed 24 in the toolbar row, so this suits toolbar pills
// only; controls further down are given by explicit points.
platform::Point onPill(const UiRect& r) { return {r.x + r.w / 2, 24}; }

// Gives an empty string when the file can't be opened, so a preference that was never written
// shows up as a failed find in the caller.
std::string prefsFile(const std::filesystem::path& home) {
  std::ifstream in(home / "data" / "Orrinwake" / "ui_prefs.cfg");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RefusalCase {
  const char* name;
  UiRect pill;
  // Index as stored in the language cache: 0 English, 1 Korean, 3 German.
  int language;
  const char* want;
};

class RefusedInCircuitMode : public InteractionTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedInCircuitMode, SaysWhyInTheInterfaceLanguageAndEditsNothing) {
  const RefusalCase& c = GetParam();
  make();
  int crashes = 0;
  EditorHostCallbacks cb = gestures_.callbacks();
  // Added before the view is built from cb; that view replaces the one from make(), which lacks
  // the counter.
  cb.onSpringCrash = [&] { ++crashes; };
  view_ = std::make_unique<RootView>(cb, 1.0f);
  plugin::globalUiLanguageCache() = c.language;
  // Mode 0 is circuit mode, where crash and freeze are refused. A refusal is text only: no crash
  // callback and no recorded call, not even an empty begin and end pair.
  gestures_.params[0] = 0;
  click(onPill(c.pill));
  EXPECT_EQ(view_->hoverHelpText(), c.want);
  EXPECT_EQ(crashes, 0);
  EXPECT_TRUE(gestures_.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedInCircuitMode,
    ::testing::Values(RefusalCase{"crashEnglish", toolbar::kSpringCrash, 0, status::kCrashRefused.english},
                      RefusalCase{"crashKorean", toolbar::kSpringCrash, 1, status::kCrashRefused.korean},
                      RefusalCase{"freezeEnglish", toolbar::kMagFreeze, 0, status::kFreezeRefused.english},
                      RefusalCase{"freezeKorean", toolbar::kMagFreeze, 1, status::kFreezeRefused.korean},
                      // Other languages read the English wording.
                      RefusalCase{"freezeGerman", toolbar::kMagFreeze, 3, status::kFreezeRefused.english}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InteractionTest, CrashInAReverbModeStrikesOnceAndSaysSo) {
  int crashes = 0;
  EditorHostCallbacks cb = gestures_.callbacks();
  cb.onSpringCrash = [&] { ++crashes; };
  view_ = std::make_unique<RootView>(cb, 1.0f);
  // Mode 1 is a reverb mode, so the click that mode 0 refuses goes through, exactly once.
  gestures_.params[0] = 1;
  click(onPill(toolbar::kSpringCrash));
  EXPECT_EQ(crashes, 1);
  EXPECT_EQ(view_->hoverHelpText(), status::kCrashTriggered.english);
}

// before and want are plain values of parameter id, not normalized ones.
struct ToggleCase {
  const char* name;
  platform::Point at;
  unsigned id;
  double before, want;
};

class SwitchesAndChoices : public InteractionTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(SwitchesAndChoices, APressIsOneBalancedEdit) {
  const ToggleCase& c = GetParam();
  make();
  // Freeze needs a mode other than 0, which refuses it. The case's own start value is stored
  // afterwards, so a case on parameter 0 has the last word.
  gestures_.params[0] = 2;
  gestures_.params[c.id] = c.before;
  click(c.at);
  EXPECT_DOUBLE_EQ(gestures_.params[c.id], c.want);
  EXPECT_EQ(gestures_.count('b', c.id), 1);
  EXPECT_TRUE(gesturesBalanced(gestures_.calls));
}

// Both sync points lie on one pill, which steps parameter 24 by one: 2 becomes 3, and 8, the last
// choice, wraps to 0. A cell in a choice row stores its own number in a single edit, such as 0
// straight to 5 for envTargetFive.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchesAndChoices,
    ::testing::Values(ToggleCase{"freezeOn", onPill(toolbar::kMagFreeze), 26, 0, 1},
                      ToggleCase{"levelMatchOff", onPill(toolbar::kAutoGain), 12, 1, 0},
                      ToggleCase{"zeroLatencyOn", onPill(toolbar::kZeroLat), 13, 0, 1},
                      ToggleCase{"bypassEdgeOn", {895, 38}, 14, 0.5, 0},  // at least 0.5 counts as on
                      ToggleCase{"routingSpring", {188, 50}, 0, 2, 1},
                      ToggleCase{"circuitAtTheSharedEdge", {888, 65}, 1, 0, 1},
                      ToggleCase{"syncPillWrapsEightToZero", {470, 585}, 24, 8, 0},
                      ToggleCase{"syncPillSteps", {416, 596}, 24, 2, 3},
                      ToggleCase{"envTargetFive", {522, 664}, 18, 0, 5},
                      ToggleCase{"lfoWaveDrift", {1049, 574}, 20, 0, 4},
                      ToggleCase{"lfoTargetFour", {843, 638}, 22, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InteractionTest, ALfoWaveRowMissFallsToNothingAndTheBandBetweenControlsToo) {
  make();
  // These gaps must stay dead: snapping a miss to the nearest cell or pill would record a gesture.
  click({798.5, 580});  // between two wave cells
  click({196, 24});     // between the title and Undo
  click({854.5, 24});   // between zero latency and bypass
  EXPECT_TRUE(gestures_.calls.empty());
}

TEST_F(InteractionTest, PreviousAndNextWrapThroughTheFactoryPresetsWithoutAnInstance) {
  make();
  gestures_.currentPreset = 0;
  click(onPill(toolbar::kPresetPrev));
  // Set by hand, so the second click starts at the last preset whatever the first one did. With
  // presets 0 to 71, one back from 0 is 71 and one forward from 71 is 0.
  gestures_.currentPreset = 71;
  click({532, 24});  // next
  EXPECT_EQ(gestures_.loadedPresets, (std::vector<int>{71, 0}));
}

class ZoomRows : public InteractionTest, public ::testing::WithParamInterface<int> {};

TEST_P(ZoomRows, ARowAsksTheHostForThatSize) {
  make();
  const int i = GetParam();
  click(onPill(toolbar::kZoomMenu));
  ASSERT_EQ(view_->openMenu(), ToolbarMenu::Zoom);
  // Rows repeat every 24.5 units from y 70, and the 11 aims inside the row: row 0 is hit at 81,
  // row 5 at 203.5. The menu is asserted open first, or the click could land on whatever lies
  // beneath it.
  click({900, 70 + 24.5 * i + 11});
  const float s = kPresetZoomScales[static_cast<std::size_t>(i)];
  ASSERT_EQ(gestures_.resizes.size(), 1u);
  // The host is asked for whole pixels: the scale times the 1080 x 720 base size, rounded to the
  // nearest.
  EXPECT_EQ(gestures_.resizes[0].width, std::lround(s * 1080));
  EXPECT_EQ(gestures_.resizes[0].height, std::lround(s * 720));
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
}

// Gives rows 0 to 5, the end being excluded. Each is an index into kPresetZoomScales, so the range
// must not outgrow that table.
INSTANTIATE_TEST_SUITE_P(Rows, ZoomRows, ::testing::Range(0, 6));

TEST_F(InteractionTest, APressBetweenZoomRowsDoesNothingAndClosesNothing) {
  make();
  click(onPill(toolbar::kZoomMenu));
  // Row 1 starts at 70 + 24.5 = 94.5, so y 93 falls 1.5 short of it, in the gap after row 0.
  click({900, 93});
  EXPECT_TRUE(gestures_.resizes.empty());
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::Zoom);
}

TEST_F(InteractionTest, ALanguageRowSwitchesThePackAndSavesItAndRightClickFollowsTheSystem) {
  make();
  int changes = 0;
  EditorHostCallbacks cb = gestures_.callbacks();
  cb.onUiLanguageChanged = [&] { ++changes; };
  view_ = std::make_unique<RootView>(cb, 1.0f);
  click(onPill(toolbar::kLangMenu));
  ASSERT_EQ(view_->openMenu(), ToolbarMenu::Language);
  // Rows are 24 apart from y 71, so row 3 is hit at 71 + 72 + 10 = 153. The row number is also the
  // index the cache then holds.
  click({900, 71 + 24 * 3 + 10});  // German
  EXPECT_EQ(plugin::globalUiLanguageCache(), 3);
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
  EXPECT_EQ(view_->hoverHelpText(), i18n::packText(i18n::UiLang::German, i18n::slot::kReadyHint));
  EXPECT_NE(prefsFile(home_).find("ui_lang=de"), std::string::npos) << prefsFile(home_);

  // Drops the explicit choice: the flag goes to 0 and the file reads auto in place of de. This
  // counts as a language change too, which makes the second callback.
  click(onPill(toolbar::kLangMenu), MouseButton::Right);
  EXPECT_EQ(plugin::globalUiLanguageExplicitCache(), 0);
  EXPECT_NE(prefsFile(home_).find("ui_lang=auto"), std::string::npos) << prefsFile(home_);
  EXPECT_EQ(changes, 2);
}

TEST_F(InteractionTest, ShiftClickAndRightClickOnHelpToggleTheCardsAndSayItSaved) {
  make();
  // The hints flag runs 0, 1, 0 through the three toggles below, so the test relies on the cards
  // being on at the start. The Shift click must toggle without opening the menu as well.
  click(onPill(toolbar::kHelpMenu), MouseButton::Left, up::kModShift);
  EXPECT_EQ(plugin::globalPopoverHintsCache(), 0);
  EXPECT_EQ(view_->hoverHelpText(), status::kHintsOff.english);
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
  click(onPill(toolbar::kHelpMenu), MouseButton::Right);
  EXPECT_EQ(plugin::globalPopoverHintsCache(), 1);
  EXPECT_EQ(view_->hoverHelpText(), status::kHintsOn.english);
  click(onPill(toolbar::kHelpMenu));
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::Help);
  click({800, 88});  // the hints row
  EXPECT_EQ(plugin::globalPopoverHintsCache(), 0);
}

TEST_F(InteractionTest, UndoAndRedoWorkOnTheInstanceAndSync) {
  plugin::VarnholtPluginInstance instance;
  EditorHostCallbacks cb = makeDefaultCallbacks(instance);
  int syncs = 0;
  // A counter in place of the default sync. Undo and redo each have to push the restored values to
  // the host, while the edit itself adds no call, so the total is 2.
  cb.syncAllParamsToHost = [&] { ++syncs; };
  view_ = std::make_unique<RootView>(cb, 1.0f);
  click({470, 585});  // the sync pill: one undo step
  ASSERT_DOUBLE_EQ(instance.getPlainParam(24), 1);
  click(onPill(toolbar::kUndo));
  EXPECT_DOUBLE_EQ(instance.getPlainParam(24), 0);
  EXPECT_EQ(view_->hoverHelpText(), status::kUndoApplied.english);
  // The redo pill, given by its point. Parameter 24 runs 0, 1, 0, 1 from the start of the test to
  // here.
  click({239, 24});
  EXPECT_DOUBLE_EQ(instance.getPlainParam(24), 1);
  EXPECT_EQ(view_->hoverHelpText(), status::kRedoApplied.english);
  EXPECT_EQ(syncs, 2);
  click(onPill(toolbar::kMixLock));
  EXPECT_TRUE(instance.mixLock.load());
}

}  // namespace
