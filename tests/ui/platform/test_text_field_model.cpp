#include <gtest/gtest.h>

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
