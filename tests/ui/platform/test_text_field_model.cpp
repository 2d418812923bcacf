#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/platform/text_field_model.h"

using namespace varnholt::ui::platform;

namespace {

KeyEvent press(Key k, std::uint32_t mods = kModNone) { return KeyEvent{k, true, mods}; }

TEST(TextFieldModel, TypingReplacesTheSelectionAndMovesTheCaret) {
  TextFieldModel f;
  f.setText("12.5 dB");
  f.selectAll();
  f.insert("-3");
  EXPECT_EQ(f.text(), "-3");
  EXPECT_EQ(f.caret(), 2u);
  EXPECT_FALSE(f.hasSelection());
}

TEST(TextFieldModel, EditingKeysWorkOnWholeCodePoints) {
  TextFieldModel f;
  f.setText("a日b");
  EXPECT_TRUE(f.handleKey(press(Key::Left)));       // before b
  EXPECT_TRUE(f.handleKey(press(Key::Backspace)));  // removes 日 (3 bytes)
  EXPECT_EQ(f.text(), "ab");
  EXPECT_EQ(f.caret(), 1u);
  EXPECT_TRUE(f.handleKey(press(Key::Delete)));
  EXPECT_EQ(f.text(), "a");
  EXPECT_TRUE(f.handleKey(press(Key::Delete)));  // at the end: nothing to delete
  EXPECT_EQ(f.text(), "a");
  f.handleKey(press(Key::Home));
  EXPECT_TRUE(f.handleKey(press(Key::Backspace)));  // at the start: nothing
  EXPECT_EQ(f.text(), "a");
}

TEST(TextFieldModel, ShiftArrowsExtendTheSelection) {
  TextFieldModel f;
  f.setText("hello");
  f.handleKey(press(Key::Home));
  f.handleKey(press(Key::Right, kModShift));
  f.handleKey(press(Key::Right, kModShift));
  EXPECT_EQ(f.selectedText(), "he");
  f.handleKey(press(Key::Right));  // collapses to the selection's end
  EXPECT_FALSE(f.hasSelection());
  EXPECT_EQ(f.caret(), 2u);
  f.handleKey(press(Key::End, kModShift));
  EXPECT_EQ(f.selectedText(), "llo");
  f.handleKey(press(Key::Backspace));
  EXPECT_EQ(f.text(), "he");
}

TEST(TextFieldModel, CommandKeysAreLeftToTheOwner) {
  TextFieldModel f;
  f.setText("1");
  for (Key k : {Key::Return, Key::Escape, Key::Tab, Key::Unknown}) EXPECT_FALSE(f.handleKey(press(k)));
  EXPECT_FALSE(f.handleKey(KeyEvent{Key::Backspace, false, kModNone}));  // releases do nothing
  EXPECT_EQ(f.text(), "1");
}

TEST(TextFieldModel, DropsControlCharactersBrokenBytesAndExcess) {
  TextFieldModel f(5);
  f.insert("ab\n\tc\x7f");
  EXPECT_EQ(f.text(), "abc");
  f.insert("\xE6\x97");  // a truncated sequence
  EXPECT_EQ(f.text(), "abc");
  f.insert("日本語");  // only two code points still fit
  EXPECT_EQ(f.text(), "abc日本");
  f.insert("x");
  EXPECT_EQ(f.text(), "abc日本");
}

}  // namespace

namespace {

KeyEvent chord(char32_t c, std::uint32_t mods = kModControl) { return KeyEvent{Key::Character, true, mods, c}; }

// Each step is one user action on a field that starts as "4.50 s".
struct ChordCase {
  const char* name;
  std::vector<KeyEvent> keys;
  const char* typed;  // text typed after the keys, may be empty
  const char* want;
  bool handledAll;
};

class TextFieldChords : public ::testing::TestWithParam<ChordCase> {};

TEST_P(TextFieldChords, EditAsUsersExpect) {
  const ChordCase& c = GetParam();
  TextFieldModel f;
  f.setText("4.50 s");
  bool handled = true;
  for (const KeyEvent& k : c.keys) handled = f.handleKey(k) && handled;
  if (*c.typed) f.insert(c.typed);
  EXPECT_EQ(f.text(), c.want);
  EXPECT_EQ(handled, c.handledAll);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFieldChords,
    ::testing::Values(
        ChordCase{"selectAllThenTypingReplaces", {chord(U'a')}, "7", "7", true},
        ChordCase{"undoTakesBackTheLastEdit", {chord(U'a'), press(Key::Backspace), chord(U'z')}, "", "4.50 s", true},
        ChordCase{"undoWithNothingToUndoKeepsTheText", {chord(U'z')}, "", "4.50 s", true},
        // Plain letters are text, never commands.
        ChordCase{"aWithoutControlIsNotSelectAll", {chord(U'a', kModNone)}, "!", "4.50 s!", false},
        // The owner steps through its list with Up and Down; the caret stays.
        ChordCase{"upAndDownBelongToTheOwner", {press(Key::Up), press(Key::Down)}, "x", "4.50 sx", false},
        // Clipboard chords need the owner's clipboard.
        ChordCase{"copyAndPasteAreTheOwners", {chord(U'c'), chord(U'v')}, "", "4.50 s", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFieldModel, UndoStepsBackThroughTypingOneInsertAtATime) {
  TextFieldModel f;
  f.setText("");
  for (const char* s : {"1", "2", "3"}) f.insert(s);
  EXPECT_TRUE(f.undo());
  EXPECT_EQ(f.text(), "12");
  EXPECT_TRUE(f.undo());
  EXPECT_TRUE(f.undo());
  EXPECT_EQ(f.text(), "");
  EXPECT_FALSE(f.undo());  // setText starts a new history
}

TEST(TextFieldModel, CutRemovesAndReturnsTheSelection) {
  TextFieldModel f;
  f.setText("4.50 s");
  f.placeCaret(0, false);
  f.placeCaret(4, true);
  EXPECT_EQ(f.cutSelection(), "4.50");
  EXPECT_EQ(f.text(), " s");
  EXPECT_EQ(f.cutSelection(), "");  // nothing selected: nothing cut
  EXPECT_TRUE(f.undo());
  EXPECT_EQ(f.text(), "4.50 s");
}

TEST(TextFieldModel, PlacedCaretsLandOnCodePointBoundaries) {
  TextFieldModel f;
  f.setText("a日b");  // 日 is bytes 1..3
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {99, 5}};
  for (const auto& [asked, want] : cases) {
    f.placeCaret(asked, false);
    EXPECT_EQ(f.caret(), want) << asked;
    EXPECT_FALSE(f.hasSelection());
  }
  f.placeCaret(1, false);
  f.placeCaret(4, true);  // drag over 日
  EXPECT_EQ(f.selectedText(), "日");
}

}  // namespace
