// The overlay's requests the root view answers: hints and language choices
// are saved for every editor, the guide bar confirms them, and the host hears
// of a language change.
#include <fstream>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_lang.h"
#include "i18n/ui_prefs.h"
#include "root_view_test_support.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;

namespace {

// Reads the preferences back from disk, so a test can tell a saved choice from one that changed in
// memory only. A file that cannot be opened gives an empty string, and the searches in it then
// fail.
std::string savedPrefs() {
  std::ifstream in(plugin::globalUiPrefsFilePath());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Fixture with a known starting point, hints on and language 0 not chosen explicitly, and a view
// whose language callback is counted.
class Preferences : public RootViewTest {
 protected:
  void SetUp() override {
    RootViewTest::SetUp();
    // These caches are shared by the whole process, so values left by an earlier test would leak
    // in. They are set before the view is built.
    plugin::globalPopoverHintsCache() = 1;
    plugin::globalUiLanguageCache() = 0;
    plugin::globalUiLanguageExplicitCache() = 0;
    EditorHostCallbacks cb = host_.callbacks();
    cb.onUiLanguageChanged = [this] { ++languageChanges_; };
    view_ = std::make_unique<RootView>(cb, 1.0f);
  }
  // Counts how often the host was told of a language change.
  int languageChanges_ = 0;
};

// The chosen value is the raw index the menu hands over and may be out of range; stored is what
// must remain after clamping.
struct LanguageCase {
  const char* name;
  int chosen;
  i18n::UiLang stored;
};

class LanguageChoice : public Preferences, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageChoice, IsSavedAsExplicitClosesTheMenuAndShowsItsReadyHint) {
  const LanguageCase& c = GetParam();
  view_->setOpenMenu(ToolbarMenu::Language);
  view_->onSelectLanguage(c.chosen);
  EXPECT_EQ(plugin::globalUiLanguageCache(), static_cast<int32_t>(c.stored));
  EXPECT_EQ(plugin::globalUiLanguageExplicitCache(), 1);
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
  // The hint has to be in the language just chosen, so the change must take effect before the
  // guide bar is written.
  EXPECT_EQ(view_->hoverHelpText(), i18n::packText(c.stored, i18n::slot::kReadyHint));
  EXPECT_EQ(languageChanges_, 1);
  // The newline is part of the search, so a longer value that merely begins with the same code
  // does not match.
  EXPECT_NE(savedPrefs().find(std::string("ui_lang=") + i18n::langCode(c.stored) + "\n"), std::string::npos)
      << savedPrefs();
}

// Index 9 must end at the same language as index 6, and -3 at English. Out-of-range values are
// still saved as an explicit choice.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageChoice,
                         ::testing::Values(LanguageCase{"korean", 1, i18n::UiLang::Korean},
                                           LanguageCase{"aboveRangeClamps", 9, i18n::clampUiLang(6)},
                                           LanguageCase{"belowRangeClamps", -3, i18n::UiLang::English}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Preferences, FollowingTheSystemAgainClearsTheExplicitChoice) {
  // Needed first: SetUp leaves the explicit flag at 0, so without a real choice the check that it
  // gets cleared would prove nothing.
  view_->onSelectLanguage(3);
  view_->onResetAutoLanguage();
  // Compared with a fresh detection and not a fixed language, so the test holds on a machine in
  // any language.
  EXPECT_EQ(plugin::globalUiLanguageCache(), static_cast<int32_t>(i18n::detectSystemUiLang()));
  EXPECT_EQ(plugin::globalUiLanguageExplicitCache(), 0);
  EXPECT_EQ(languageChanges_, 2);
  // The file keeps the word auto and not the detected language; otherwise the detected one would
  // look like a choice when read back.
  EXPECT_NE(savedPrefs().find("ui_lang=auto"), std::string::npos) << savedPrefs();
}

// The flag goes 1, 0, 1, 0 through three routes: the menu request, a right click and a shift-click
// on the pill. The texts are English because SetUp stored language 0.
TEST_F(Preferences, HintsToggleFromTheMenuAndFromTheHelpPill) {
  view_->onToggleHints();
  EXPECT_EQ(plugin::globalPopoverHintsCache(), 0);
  EXPECT_EQ(view_->hoverHelpText(), i18n::packText(i18n::UiLang::English, i18n::slot::kHintsSwitchedOff));
  EXPECT_NE(savedPrefs().find("popover_hints=0"), std::string::npos);
  // Right click on the help pill flips it back and says so.
  view_->setOpenMenu(ToolbarMenu::Help);
  view_->handlePointer(press(1040, 24, up::MouseButton::Right));
  EXPECT_EQ(plugin::globalPopoverHintsCache(), 1);
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
  EXPECT_EQ(view_->hoverHelpText(), "💡 Interactive Popover Help Hints: ON (saved globally)");
  // Shift-click does the same without opening the menu.
  view_->handlePointer(release(1040, 24, up::MouseButton::Right));
  view_->handlePointer(press(1040, 24, up::MouseButton::Left, up::kModShift));
  EXPECT_EQ(plugin::globalPopoverHintsCache(), 0);
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
}

TEST_F(Preferences, RightClickOnTheLanguagePillFollowsTheSystem) {
  view_->onSelectLanguage(2);
  // The open menu belongs to another pill, which shows that the right click closes whatever is
  // open and not just its own menu.
  view_->setOpenMenu(ToolbarMenu::Zoom);
  view_->handlePointer(press(990, 24, up::MouseButton::Right));
  EXPECT_EQ(plugin::globalUiLanguageExplicitCache(), 0);
  EXPECT_EQ(view_->openMenu(), ToolbarMenu::None);
}

}  // namespace
