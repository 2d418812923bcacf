/*
 * Types into the small field that opens over a knob's value and checks when its text becomes an
 * edit. A click on the value box, or a Control click on the dial, opens the field with its text
 * selected. Keys and text then change only the field, and the parameter moves when Return or a
 * press elsewhere commits it. Escape closes the field without an edit, as does Return on text that
 * can't be parsed.
 */
#include "interaction_test_support.h"

using namespace varnholt;
using namespace varnholt::ui;
using namespace varnholt::ui::test;
using up::Key;

namespace {

up::KeyEvent key(Key k, std::uint32_t mods = 0) { return up::KeyEvent{k, true, mods}; }
// A character with Control held, the form in which select all and undo reach the field.
up::KeyEvent chord(char32_t c) { return up::KeyEvent{Key::Character, true, up::kModControl, c}; }

// Knob 4 is Reverb Decay (parameter 5); its value box is at 321.5, 516, 64 x 21.
const platform::Point kDecayValueBox{353, 526};

struct TypedCase {
  const char* name;
  std::vector<std::variant<up::KeyEvent, std::string>> input;  // keys or typed text
  double wantDecay;
  // Tells a value left alone from one set again to the same number, by looking for a recorded 's'
  // call.
  bool wantEdit;
};

class TypedEntry : public InteractionTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedEntry, ReturnCommitsWhatParsesAndTheFieldCloses) {
  const TypedCase& c = GetParam();
  make();
  gestures_.params[5] = 3.2;
  click(kDecayValueBox);
  ASSERT_TRUE(view_->inlineValueEditorVisible());
  // The field opens on the formatted current value, selected, so the first typed text replaces it
  // and is not appended.
  EXPECT_EQ(view_->inlineValueEditor().text(), valueTextFor(5, 3.2));
  for (const auto& in : c.input) {
    if (const auto* k = std::get_if<up::KeyEvent>(&in)) {
      view_->handleKey(*k);
    } else {
      view_->handleText(std::get<std::string>(in));
    }
  }
  // Expected in each case, because each input list ends in Return or Escape.
  EXPECT_FALSE(view_->inlineValueEditorVisible());
  EXPECT_DOUBLE_EQ(gestures_.params[5], c.wantDecay);
  EXPECT_EQ(gestures_.count('s', 5), c.wantEdit ? 1 : 0);
  EXPECT_TRUE(gesturesBalanced(gestures_.calls));
}

// In undoInsideTheField, 9 replaces the text and Control+Z brings back the one that begins 3.2.
// Home and two Rights put the caret after the point, Delete removes the 2 and 8 takes its place,
// so 3.8 is committed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedEntry,
    ::testing::Values(
        TypedCase{"numberSetsTheValue", {std::string("4.5"), key(Key::Return)}, 4.5, true},
        TypedCase{"unparsableLeavesTheValue", {std::string("abc"), key(Key::Return)}, 3.2, false},
        TypedCase{"escapeCancels", {std::string("7"), key(Key::Escape)}, 3.2, false},
        // Deselect, then Control+A selects all again and typing replaces it.
        TypedCase{"selectAllThenTypingReplaces",
                  {key(Key::End), chord(U'a'), std::string("6"), key(Key::Return)}, 6.0, true},
        TypedCase{"undoInsideTheField",
                  {std::string("9"), chord(U'z'), key(Key::Home), key(Key::Right), key(Key::Right), key(Key::Delete),
                   std::string("8"), key(Key::Return)},
                  3.8, true},
        TypedCase{"upAndDownStayInTheField", {std::string("5"), key(Key::Up), key(Key::Down), key(Key::Return)}, 5.0,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InteractionTest, APressElsewhereCommitsTheField) {
  make();
  click(kDecayValueBox);
  view_->handleText("2");
  // The press alone commits; no release follows in this test.
  view_->handlePointer(press(700, 700));  // the guide bar: nothing else happens
  EXPECT_FALSE(view_->inlineValueEditorVisible());
  EXPECT_DOUBLE_EQ(gestures_.params[5], 2.0);
}

TEST_F(InteractionTest, ControlClickOnACellOpensTheFieldAndAPressInsidePlacesTheCaret) {
  make();
  click({57, 450}, up::MouseButton::Left, up::kModControl);  // knob 0's dial with Control
  ASSERT_TRUE(view_->inlineValueEditorVisible());
  EXPECT_TRUE(view_->inlineValueEditor().model().hasSelection());
  const platform::Rect field = view_->inlineValueEditor().frame();
  EXPECT_EQ(view_->pressTargetAt({field.x + 2, field.y + 5}), PressTarget::ValueField);
  // Inside the field a click moves the caret and doesn't commit: it drops the selection and lands
  // at 0 here, and at text().size() for the click near the right edge.
  click({field.x + 1, field.y + 10});  // far left of the centred text
  EXPECT_TRUE(view_->inlineValueEditorVisible());
  EXPECT_FALSE(view_->inlineValueEditor().model().hasSelection());
  EXPECT_EQ(view_->inlineValueEditor().model().caret(), 0u);
  click({field.x + field.width - 1, field.y + 10});
  EXPECT_EQ(view_->inlineValueEditor().model().caret(), view_->inlineValueEditor().text().size());
}

}  // namespace
