// The preset browser on a real instance and generated user preset files:
// filters, scrolling, keyboard audition, loading and closing, Revert, stars,
// two-click delete, the save drawer, clipboard text and the presets folder.
#include <fstream>

#include "browser_test_support.h"
#include "fake_desktop_opener.h"
#include "ui/editor/root_view.h"
#include "presets/preset_text_exchange.h"
#include "presets/user_presets.h"
#include "ui/editor/browser_list_model.h"
#include "ui/editor/browser_painter.h"
#include "ui/editor/save_drawer.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;
namespace fs = std::filesystem;

namespace {

// A column position in the tab row, the last of nine. It is not the model's category value, which
// tests compare with plugin::kBrowserTabUser.
constexpr int kUserTab = 8;

struct OffsetCase {
  int count;
  bool drawer;
  int largest;
};

// Entries fill two columns, with 11 rows visible or 7 when the drawer is open. 23 entries need 12
// rows, giving an offset of 1 without the drawer and 5 with it; 1024 entries need 512 rows, giving
// 501. Lists that fit give 0, never a negative number.
TEST(BrowserGrid, LargestScrollOffsetFollowsRowsAndDrawer) {
  const OffsetCase cases[] = {{0, false, 0}, {22, false, 0}, {23, false, 1}, {23, true, 5},
                              {24, false, 1}, {25, false, 2}, {14, true, 0},  {1024, false, 501}};
  for (const auto& c : cases) {
    EXPECT_EQ(browser::largestScrollOffset(c.count, c.drawer), c.largest) << c.count << (c.drawer ? " drawer" : "");
  }
}

// A click in the gap between two tabs must select neither, and 903 is the last x that still
// belongs to the ninth tab.
TEST(BrowserGrid, TabColumnsHaveGapsBetweenThem) {
  EXPECT_EQ(browser::tabColumnAt(20), 0);
  EXPECT_EQ(browser::tabColumnAt(115), 0);
  EXPECT_EQ(browser::tabColumnAt(117), -1);
  EXPECT_EQ(browser::tabColumnAt(118.5), 1);
  EXPECT_EQ(browser::tabColumnAt(903), 8);
  EXPECT_EQ(browser::tabColumnAt(904), -1);
}

// Walks one browser through tab, chip, search and Reset in turn, so later counts depend on the
// filters left by earlier steps. The 72 factory presets appear only in the unfiltered total.
TEST_F(BrowserTest, TabsChipsAndSearchFilterTheList) {
  makeUserPresets(23);
  openBrowser();
  const int all = browser_.model().count();
  EXPECT_EQ(all, 23 + 72);
  clickTab(kUserTab);
  EXPECT_EQ(browser_.model().category, plugin::kBrowserTabUser);
  ASSERT_EQ(browser_.model().count(), 23);
  EXPECT_EQ(browser_.model().largestOffset(), 1);

  clickChip(1);  // #Plate: no user preset mentions it
  EXPECT_EQ(browser_.model().tagIndex, 1);
  EXPECT_EQ(browser_.model().count(), 0);
  // Chip 0 lifts the tag filter while the user tab stays selected, so the count returns to 23 and
  // not to 95.
  clickChip(0);
  EXPECT_EQ(browser_.model().count(), 23);

  // Typing resets scrolling and narrows the list.
  browser_.model().setScroll(1);
  click(100, 28);  // search field
  EXPECT_EQ(browser_.focus(), browser::BrowserField::Search);
  type("P1");
  EXPECT_EQ(browser_.model().scroll(), 0);
  EXPECT_EQ(browser_.model().count(), 10);  // P10..P19
  // The model's search text must follow the field at every edit, not only when a key adds a
  // character.
  EXPECT_TRUE(key(up::Key::Backspace));
  EXPECT_EQ(browser_.model().search, "P");

  // Reset has to clear the tab, the chip and the search together, and empty the visible field as
  // well as the model's copy; otherwise the field would show a filter that is no longer applied.
  click(320, 28);  // Reset
  EXPECT_EQ(browser_.model().count(), all);
  EXPECT_EQ(browser_.model().category, plugin::kBrowserTabAll);
  EXPECT_TRUE(browser_.searchField().text().empty());
  EXPECT_EQ(browser_.status().text, "Filter reset — showing all Factory & User presets.");
}

TEST_F(BrowserTest, WheelScrollsWithinTheLargestOffset) {
  makeUserPresets(23);
  openBrowser();
  clickTab(kUserTab);
  up::ScrollEvent down;
  down.dy = -1;
  // Three notches against a largest offset of 1. The single notch back must reach 0, which shows
  // that the surplus is dropped and not saved up.
  for (int i = 0; i < 3; ++i) browser_.handleScroll(down);
  EXPECT_EQ(browser_.model().scroll(), 1);
  up::ScrollEvent upward;
  upward.dy = 1;
  browser_.handleScroll(upward);
  EXPECT_EQ(browser_.model().scroll(), 0);
}

struct KeyCase {
  const char* name;
  int from;
  up::Key key;
  int to;
};

// The list has two columns, so Up and Down move by 2 and Left and Right by 1, held within the
// list: 21 + 2 = 23 becomes 22, the last entry. A key that cannot move the cursor still loads the
// entry it rests on. Generated preset number n stores 1.0 + 0.1 * n in parameter 5, so the sound
// itself tells which one was loaded.
TEST_F(BrowserTest, ArrowKeysAuditionWithoutClosing) {
  makeUserPresets(23);
  openBrowser();
  clickTab(kUserTab);
  const KeyCase cases[] = {
      {"down from the last but one", 21, up::Key::Down, 22},
      {"down from the first", 0, up::Key::Down, 2},
      {"up near the top", 2, up::Key::Up, 0},
      {"up", 9, up::Key::Up, 7},
      {"left at the start", 0, up::Key::Left, 0},
      {"left", 5, up::Key::Left, 4},
      {"right at the end", 22, up::Key::Right, 22},
      {"right", 4, up::Key::Right, 5},
  };
  for (const auto& c : cases) {
    browser_.model().setCursor(c.from);
    // Emptied for each case, so the comparison below also proves that one key press causes exactly
    // one load.
    loads_.clear();
    EXPECT_TRUE(key(c.key)) << c.name;
    char expected[8];
    std::snprintf(expected, sizeof expected, "P%02d", c.to);
    EXPECT_EQ(loads_, std::vector<std::string>{expected}) << c.name;
    EXPECT_EQ(browser_.model().cursor(), c.to) << c.name;
    EXPECT_TRUE(browser_.visible()) << c.name;
    // The audition is the live sound and the active entry follows it.
    EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 1.0 + 0.1 * c.to) << c.name;
    EXPECT_EQ(browser_.model().active(), c.to) << c.name;
  }
  // The cursor's row is scrolled into view.
  browser_.model().setCursor(20);
  // Goes from 20 to 22, which is in the twelfth row. Only 11 rows are visible, so the list must
  // scroll by one.
  key(up::Key::Down);
  EXPECT_EQ(browser_.model().scroll(), 1);
}

TEST_F(BrowserTest, ArrowsAreLeftAloneOnAnEmptyList) {
  openBrowser();
  clickTab(kUserTab);
  ASSERT_EQ(browser_.model().count(), 0);
  // False tells the caller that the key was not used. Return is different: it is consumed even on
  // an empty list.
  EXPECT_FALSE(key(up::Key::Down));
  EXPECT_FALSE(key(up::Key::Up));
  EXPECT_TRUE(loads_.empty());
  EXPECT_TRUE(key(up::Key::Return));  // nothing to load: just closes
  EXPECT_EQ(closes_, 1);
}

// A single click loads and leaves the browser open; Return and a second click load and close it.
TEST_F(BrowserTest, ReturnAndDoubleClickLoadAndClose) {
  makeUserPresets(4);
  openBrowser();
  clickTab(kUserTab);
  clickEntry(1);
  EXPECT_EQ(loads_, std::vector<std::string>{"P01"});
  EXPECT_TRUE(browser_.visible());

  browser_.model().setCursor(3);
  EXPECT_TRUE(key(up::Key::Return));
  EXPECT_EQ(loads_.back(), "P03");
  EXPECT_FALSE(browser_.visible());

  openBrowser();
  // No tab is clicked after reopening: the user filter is still in force, so entry 2 is P02.
  clickEntry(2, 2);
  EXPECT_EQ(loads_.back(), "P02");
  EXPECT_FALSE(browser_.visible());
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 1.2);
}

TEST_F(BrowserTest, EscapeClosesAndOnlyRevertRestores) {
  makeUserPresets(3);
  const double before = instance_->getPlainParam(5);
  openBrowser();
  clickTab(kUserTab);
  browser_.model().setCursor(0);
  key(up::Key::Right);
  key(up::Key::Right);
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 1.2);
  EXPECT_TRUE(key(up::Key::Escape));
  EXPECT_FALSE(browser_.visible());
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 1.2);  // closing keeps the audition

  // The snapshot is the sound from before this opening; filters persist.
  instance_->loadPreset(5, false);
  // Read before the browser opens again, as the value Revert must bring back.
  const double fifth = instance_->getPlainParam(5);
  // This opening takes a new snapshot. Revert must return to factory preset 5, not to the sound
  // from before the first opening.
  openBrowser();
  EXPECT_EQ(browser_.model().category, plugin::kBrowserTabUser);
  key(up::Key::Down);
  click(440, 28);  // Revert
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), fifth);
  // Revert must restore the active preset's index along with the parameters, or the display would
  // name a preset other than the one heard.
  EXPECT_EQ(instance_->activeFactoryPreset.load(), 5);
  EXPECT_EQ(browser_.status().text, "↺ Reverted to pre-browse sound snapshot.");
  EXPECT_GE(syncs_, 1);
  (void)before;
}

TEST_F(BrowserTest, DeleteArmsFirstAndAnotherEntryMovesTheArm) {
  makeUserPresets(3);
  openBrowser();
  clickTab(kUserTab);
  // Copied now, because the deletion rebuilds the entries and the old positions would then refer
  // to other presets.
  const fs::path p0 = browser_.model().entries()[0].user.path;
  const fs::path p1 = browser_.model().entries()[1].user.path;
  // Asks for the cell's rectangle at each click, since it depends on the entry's place in the
  // list. The delete button is 412 to the right of the cell's corner and 17 below it.
  auto clickDelete = [this](int entry) {
    const up::Rect r = browser_.model().cellRect(entry);
    click(r.x + 412, r.y + 17);
  };
  clickDelete(0);
  EXPECT_EQ(browser_.model().armed(), 0);
  EXPECT_EQ(browser_.status().kind, browser::StatusKind::Error);
  // Clicking another entry's button is a first click there: it moves the arm and deletes nothing,
  // so both files must still exist.
  clickDelete(1);
  EXPECT_EQ(browser_.model().armed(), 1);
  EXPECT_TRUE(fs::exists(p0));
  EXPECT_TRUE(fs::exists(p1));
  clickDelete(1);
  EXPECT_FALSE(fs::exists(p1));
  EXPECT_TRUE(fs::exists(p0));
  EXPECT_EQ(browser_.model().count(), 2);
  EXPECT_EQ(browser_.status().text, "🗑 Deleted user preset 'P01'.");
  // After the deletion P02 slides into position 1. Were the arm left at 1, a single click would
  // then delete it.
  EXPECT_EQ(browser_.model().armed(), -1);
}

TEST_F(BrowserTest, StarsToggleUserAndFactoryFavourites) {
  makeUserPresets(1);
  openBrowser();
  // All: user entry 0 first, then factory 0.
  auto clickStar = [this](int entry) {
    const up::Rect r = browser_.model().cellRect(entry);
    click(r.x + 10, r.y + 17);
  };
  clickStar(0);
  // With one user preset at the front, list entry 1 is factory preset 0; the two indices differ by
  // the number of user presets shown before it.
  clickStar(1);
  EXPECT_TRUE(instance_->isUserPresetFavorite("P00"));
  EXPECT_TRUE(instance_->isFactoryPresetFavorite(0));
  clickTab(1);  // favourites
  EXPECT_EQ(browser_.model().count(), 2);
  // Marks are on disk for the next instance.
  auto other = std::make_unique<plugin::VarnholtPluginInstance>();
  // A fresh instance shares no memory with the first, so the mark it finds can only have come from
  // disk.
  other->loadFavoritesFromDisk();
  EXPECT_TRUE(other->isFactoryPresetFavorite(0));
  EXPECT_TRUE(loads_.empty());  // a star is not a load
}

// Goes through the drawer in the order a user would: name, Tab to notes, category, Return. The
// name and the notes are typed with outer spaces, and the listing read back from disk must show
// both without them.
TEST_F(BrowserTest, SaveDrawerSavesTrimmedNameNotesAndCategory) {
  openBrowser(true);
  EXPECT_EQ(browser_.focus(), browser::BrowserField::Name);
  EXPECT_NE(browser_.nameField().text().find("Custom"), std::string::npos);  // prefilled
  browser_.nameField().setText("  Lead Silk  ");
  ASSERT_TRUE(key(up::Key::Tab));
  EXPECT_EQ(browser_.focus(), browser::BrowserField::Notes);
  type(" airy ");
  // Category buttons are 110 apart from x 114, and the extra 50 lands inside the button: 114 + 110
  // + 50 = 274 is index 1.
  click(114 + 110 * 1 + 50, 174);  // Vocals
  EXPECT_EQ(browser_.model().saveCategory, 1);
  EXPECT_TRUE(key(up::Key::Return));
  EXPECT_FALSE(browser_.model().drawerOpen);
  EXPECT_EQ(browser_.status().text, "✓ Saved 'Lead Silk.owkpreset' (Vocals) — synced across all DAW sessions!");
  const auto listed = plugin::listUserPresets(*instance_);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "Lead Silk");
  // Category and notes are stored as one line joined by " | ", so the notes come back as part of
  // the category text.
  EXPECT_EQ(listed[0].category, "Vocals | airy");
  EXPECT_EQ(syncs_, 1);
}

// A name that is empty after trimming must be refused before anything is written, and the drawer
// stays open for another try. Escape then closes one layer at a time: first the drawer, with the
// browser still visible.
TEST_F(BrowserTest, SaveRefusesANameOfSpacesAndEscapeOnlyClosesTheDrawer) {
  openBrowser(true);
  browser_.nameField().setText("   \t ");
  browser_.commitSave();
  EXPECT_EQ(browser_.status().text, "✕ Enter a preset name before saving.");
  EXPECT_TRUE(browser_.model().drawerOpen);
  EXPECT_TRUE(plugin::listUserPresets(*instance_).empty());
  EXPECT_TRUE(key(up::Key::Escape));
  EXPECT_FALSE(browser_.model().drawerOpen);
  EXPECT_TRUE(browser_.visible());
}

TEST_F(BrowserTest, SaveFailureIsReported) {
  // A file where the presets folder should be.
  fs::create_directories(home_ / "data" / "Orrinwake");
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // save. A plain file at the folder's path makes the write fail whatever rights the test user
  // has, which a permission change would not do for root.
  std::ofstream(home_ / "data" / "Orrinwake" / "Presets") << "x";
  openBrowser(true);
  browser_.nameField().setText("Keep");
  browser_.commitSave();
  EXPECT_EQ(browser_.status().text, "✕ Failed to write .owkpreset file — check Presets folder permissions.");
  EXPECT_EQ(browser_.status().kind, browser::StatusKind::Error);
  // The drawer stays open after a failed write, so the user can try again.
  EXPECT_TRUE(browser_.model().drawerOpen);
}

TEST(SaveDrawerTexts, NamesAreTextNeverFormatsAndCutAtCharacters) {
  EXPECT_EQ(browser::savedStatus("%s%n%x", "Vocals").text,
            "✓ Saved '%s%n%x.owkpreset' (Vocals) — synced across all DAW sessions!");
  EXPECT_EQ(browser::importedStatus("100% %d").text, "✓ Imported clipboard preset: 100% %d");
  // 40 two-byte characters: the name is cut at 63 bytes, to 31 whole characters.
  std::string wide;
  for (int i = 0; i < 40; ++i) wide += "é";
  const std::string deleted = browser::deletedStatus(wide).text;
  // 31 characters take 62 bytes; a 32nd would need 64 and pass the limit of 63. Searching for the
  // closing quote right after the 62 bytes shows that no half character was kept.
  EXPECT_NE(deleted.find(wide.substr(0, 62) + "'."), std::string::npos);
  // Tag lines stay within 95 bytes without splitting a character.
  std::string notes;
  for (int i = 0; i < 60; ++i) notes += "ü";
  const std::string line = browser::saveTagLine("Vocals", notes);
  EXPECT_LE(line.size(), browser::kTagLineBytes);
  // 95 - 9 leaves 86 bytes, exactly 43 two-byte characters. A 44th would make 97.
  EXPECT_EQ(line.size(), 9u + 86u);  // "Vocals | " then 43 characters
  EXPECT_EQ(browser::saveTagLine("", ""), "User");
  EXPECT_EQ(browser::trimTypedText("\n\t a b \r\n"), "a b");
}

TEST(SaveDrawerTexts, PrefillAddsCustomOnce) {
  // The flag keeps the name as it is, as "Mine" shows. Without it " Custom" is added unless the
  // name already ends that way, so saving a variation again does not pile up suffixes.
  EXPECT_EQ(browser::prefillSaveName("Silk Plate", false), "Silk Plate Custom");
  EXPECT_EQ(browser::prefillSaveName("Silk Plate Custom", false), "Silk Plate Custom");
  EXPECT_EQ(browser::prefillSaveName("Mine", true), "Mine");
}

TEST(SaveDrawerTexts, HintNamesTheRealFolder) {
  EXPECT_EQ(browser::savedToHint("/home/ann/.local/share/Orrinwake/Presets", "/home/ann"),
            "Saved to ~/.local/share/Orrinwake/Presets/*.owkpreset (Press Return to Save, Esc to Cancel)");
  EXPECT_EQ(browser::savedToHint("/data/x/Orrinwake/Presets", "/home/ann"),
            "Saved to /data/x/Orrinwake/Presets/*.owkpreset (Press Return to Save, Esc to Cancel)");
  // A home that is only a prefix of another folder's name is not abbreviated.
  EXPECT_EQ(browser::savedToHint("/home/anna/P", "/home/ann"), "Saved to /home/anna/P/*.owkpreset (Press Return to Save, Esc to Cancel)");
}

TEST_F(BrowserTest, CopyPutsOneLineAndPasteImportsOrReports) {
  instance_->storePlainValue(5, 7.5);
  openBrowser();
  click(510, 28);  // Copy
  ASSERT_TRUE(clipboard_.text.has_value());
  // A copy, since the clipboard is overwritten below.
  const std::string line = *clipboard_.text;
  EXPECT_EQ(line.rfind("<OrrinwakePreset ", 0), 0u);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.substr(line.size() - 2), "/>");
  EXPECT_EQ(browser_.status().kind, browser::StatusKind::Success);

  instance_->storePlainValue(5, 2.0);
  // The preset block must be found in the middle of other text, as in a pasted chat message.
  clipboard_.text = "from a colleague: " + line + " enjoy";
  click(580, 28);  // Paste
  EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 7.5);
  EXPECT_EQ(browser_.status().text.rfind("✓ Imported clipboard preset: ", 0), 0u);
  EXPECT_EQ(syncs_, 1);

  // An unfinished block, an empty text and a clipboard without text must all give the same
  // message. None of them may change a parameter or add a sync, so syncs_ stays at 1 from the good
  // paste.
  const std::optional<std::string> garbage[] = {std::string("<OrrinwakePreset v=\"1.0\" broken"), std::string(),
                                                std::nullopt};
  for (const auto& g : garbage) {
    clipboard_.text = g;
    click(580, 28);
    EXPECT_EQ(browser_.status().text, "✕ Clipboard does not contain a valid <OrrinwakePreset v=\"1.0\" .../> block.");
    EXPECT_DOUBLE_EQ(instance_->getPlainParam(5), 7.5);
  }
  EXPECT_EQ(syncs_, 1);
}

TEST_F(BrowserTest, FolderHandsOverThePresetsFolder) {
  openBrowser();
  click(650, 28);
  // Comparing the whole list also proves that one click opens the folder once.
  EXPECT_EQ(opened_, std::vector<std::string>{(home_ / "data" / "Orrinwake" / "Presets").string()});
}

// Through the root view and the platform's opener: a folder whose name holds
// spaces and shell characters still arrives as one argument.
TEST_F(BrowserTest, FolderReachesTheDesktopOpenerAsOneArgument) {
  // If a shell interpreted this name, $(touch x) would create a file called x in the working
  // directory. The last check of this test looks for that file.
  const fs::path data = home_ / "my data $(touch x) ; 'q'";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  FakeDesktopOpener opener(home_);
  ASSERT_TRUE(opener.ready());
  EditorHostCallbacks cb;
  cb.pluginInstance = instance_.get();
  RootView root(cb, 1.0f);
  root.showBrowser(false);
  up::PointerEvent e;
  e.kind = up::PointerEventKind::Down;
  e.button = up::MouseButton::Left;
  e.clickCount = 1;
  // The root view expects editor coordinates, so the browser's origin is added to the button's
  // position.
  e.position = {layout::kBrowser.x + 650, layout::kBrowser.y + 28};
  root.handlePointer(e);
  const std::vector<std::string> args = opener.arguments();
  // The recorder reports the argument count first and then the arguments, so one path gives two
  // entries, the first being "1".
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], "1");
  EXPECT_EQ(args[1], (data / "Orrinwake" / "Presets").string());
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(BrowserTest, FieldsTakeControlChordsAndClicksPlaceTheCaret) {
  makeUserPresets(12);
  openBrowser();
  clickTab(kUserTab);
  // Sends a character with Control held and returns whether the browser used it.
  auto chord = [this](char32_t c) {
    up::KeyEvent e;
    e.key = up::Key::Character;
    e.character = c;
    e.modifiers = up::kModControl;
    return browser_.handleKey(e);
  };
  click(100, 28);
  type("P1");
  EXPECT_TRUE(chord(U'a'));
  EXPECT_TRUE(chord(U'c'));
  EXPECT_EQ(clipboard_.text.value_or(""), "P1");
  // Cutting is an edit like typing: the filter must follow, so the list goes from the two matches
  // P10 and P11 back to all 12.
  EXPECT_TRUE(chord(U'x'));
  EXPECT_TRUE(browser_.searchField().text().empty());
  EXPECT_EQ(browser_.model().count(), 12);  // the cut widened the list again
  clipboard_.text = "P0";
  EXPECT_TRUE(chord(U'v'));
  EXPECT_EQ(browser_.model().search, "P0");
  EXPECT_EQ(browser_.model().count(), 10);
  // The paste is undone as one step, leaving the field empty as it was after the cut.
  EXPECT_TRUE(chord(U'z'));  // undo the paste
  EXPECT_TRUE(browser_.searchField().text().empty());

  // A pasted essay is cut to the field's length; line breaks go.
  clipboard_.text = std::string(5000, 'q') + "\n";
  chord(U'v');
  EXPECT_EQ(browser_.searchField().text(), std::string(63, 'q'));

  // Clicks: the far left puts the caret first, beyond the text puts it last.
  browser_.searchField().setText("Plate");
  // One unit inside the field's left edge, before the first letter; 250 units in is past the end
  // of the text, where the caret stops at 5, the length of "Plate".
  click(browser::kSearchFieldRect.x + 1, 28);
  EXPECT_EQ(browser_.searchField().caret(), 0u);
  click(browser::kSearchFieldRect.x + 250, 28);
  EXPECT_EQ(browser_.searchField().caret(), 5u);
}

// The layout update is called with the current active preset, and only a change of that index may
// rebuild the list. Fifty scales from 0.75 to 1.73 with index 0 must leave the counter alone, so
// resizing does not reload the list at each step.
TEST_F(BrowserTest, LayoutChangesRebuildOnlyForANewActivePreset) {
  makeUserPresets(3);
  openBrowser();
  const int built = browser_.model().rebuilds();
  for (int i = 0; i < 50; ++i) browser_.updateScaleLayout(0.75f + 0.02f * i, 0, instance_.get());
  EXPECT_EQ(browser_.model().rebuilds(), built);
  browser_.updateScaleLayout(1.0f, 4, instance_.get());
  EXPECT_EQ(browser_.model().rebuilds(), built + 1);
  browser_.setVisible(false);
  browser_.updateScaleLayout(1.0f, 7, instance_.get());
  EXPECT_EQ(browser_.model().rebuilds(), built + 1);  // hidden: nothing read
}

// Stepping goes on from the last loaded entry inside the filter kept while hidden. Unlike the
// arrow keys, which stop at the ends, it wraps: P02 plus one is P00, and minus one leads back to
// P02.
TEST_F(BrowserTest, ToolbarSteppingWrapsWithinTheFilterWhileHidden) {
  makeUserPresets(3);
  openBrowser();
  clickTab(kUserTab);
  clickEntry(2);
  browser_.setVisible(false);
  EXPECT_TRUE(browser_.stepFilteredPresetByDelta(1));
  EXPECT_EQ(loads_.back(), "P00");
  EXPECT_TRUE(browser_.stepFilteredPresetByDelta(-1));
  EXPECT_EQ(loads_.back(), "P02");
}

}  // namespace
