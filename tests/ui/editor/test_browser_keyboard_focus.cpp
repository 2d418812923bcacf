// The browser holds the window's keyboard only while one of its fields edits:
// otherwise the host's shortcuts would stay with the editor.
#include <ostream>
#include <vector>

#include "browser_test_support.h"
#include "ui/editor/browser_painter.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;

namespace {

enum class Step { PressPreset, PressSearch, Tab, Return, Escape, PressSaveToggle, NameOfSpaces };

// steps run in order on a browser that has just been opened; wantHeld is the state after the last
// one, and nothing between steps is checked.
struct KeyboardCase {
  const char* name;
  bool drawer;  // opened with the save drawer
  std::vector<Step> steps;
  bool wantHeld;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const KeyboardCase& c, std::ostream* os) { *os << c.name; }

class BrowserKeyboard : public BrowserTest, public ::testing::WithParamInterface<KeyboardCase> {
 protected:
  void run(Step s) {
    switch (s) {
      case Step::PressPreset: clickEntry(0); break;
      case Step::PressSearch: click(browser::kSearchFieldRect.x + 30, browser::kSearchFieldRect.y + 14); break;
      case Step::Tab: key(up::Key::Tab); break;
      case Step::Return: key(up::Key::Return); break;
      case Step::Escape: key(up::Key::Escape); break;
      // One point serves both directions: it closes the drawer in the case opened with it, and
      // opens it in the case opened without.
      case Step::PressSaveToggle: click(760, 28); break;
      // The text is set directly on the field, not typed, so the Return that follows meets a name
      // of three spaces.
      case Step::NameOfSpaces: browser_.nameField().setText("   "); break;
    }
  }
};

TEST_P(BrowserKeyboard, HeldOnlyWhileAFieldEdits) {
  const KeyboardCase& c = GetParam();
  makeUserPresets(2);
  openBrowser(c.drawer);
  // Without this check, a browser that never took the keyboard would pass the cases that expect a
  // release.
  ASSERT_TRUE(keyboardHeld_) << "opening focuses a field";
  for (Step s : c.steps) run(s);
  // The browser must still be open, so a release cannot come merely from the whole panel closing.
  EXPECT_TRUE(browser_.visible());
  EXPECT_EQ(keyboardHeld_, c.wantHeld);
  // The host's view of the keyboard and the browser's own state must agree, whichever way the case
  // ends.
  EXPECT_EQ(browser_.editingField(), c.wantHeld);
}

using S = Step;
// The last argument turns each case's name into a test name, so names must be unique and hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserKeyboard,
    ::testing::Values(KeyboardCase{"aPressOnAPresetReleases", false, {S::PressPreset}, false},
                      KeyboardCase{"aPressInTheSearchTakesItAgain", false, {S::PressPreset, S::PressSearch}, true},
                      KeyboardCase{"tabBetweenDrawerFieldsKeepsIt", true, {S::Tab, S::Tab}, true},
                      KeyboardCase{"escapeClosingTheDrawerReleases", true, {S::Escape}, false},
                      KeyboardCase{"aSaveReleases", true, {S::Return}, false},
                      KeyboardCase{"aRefusedSaveKeepsIt", true, {S::NameOfSpaces, S::Return}, true},
                      KeyboardCase{"closingTheDrawerByItsToggleReleases", true, {S::PressSaveToggle}, false},
                      KeyboardCase{"openingTheDrawerByItsToggleTakesIt", false, {S::PressPreset, S::PressSaveToggle},
                                   true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
