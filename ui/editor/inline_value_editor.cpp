/*
 * Keeps the text being typed over a knob's value box, answers its keys and pointer presses, and
 * draws it. An open field is one whose knob index is not negative; key, typeText, pointer and
 * paint all do nothing to a closed one. Editing goes through the text model, and textLeft gives
 * painting and caret placement the same centred origin. Return and Escape only report a result, so
 * the field stays open until close() is called.
 */
#include "ui/editor/inline_value_editor.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace varnholt::ui {

using platform::Key;
using platform::KeyEvent;

namespace {

constexpr platform::Color kFieldFill{0.04f, 0.06f, 0.09f, 1.0f};
constexpr platform::Color kFieldText{0.45f, 0.94f, 1.0f, 1.0f};
constexpr platform::Color kFieldOutline{0.45f, 0.94f, 1.0f, 0.95f};
constexpr platform::Color kSelection{0.45f, 0.94f, 1.0f, 0.28f};
// A paste waits for another program's answer on the GUI thread: keep it short.
constexpr std::chrono::milliseconds kPasteTimeout{150};

}  // namespace

platform::Font InlineValueEditor::font() const { return {platform::FontFamily::Monospace, 600, compact_ ? 9.2 : 9.4}; }

// The text goes in before selectAll so that the selection covers the new text. A negative index
// would leave the field hidden.
void InlineValueEditor::open(int knobIndex, const std::string& text, platform::Rect frame, bool compact) {
  knob_ = knobIndex;
  compact_ = compact;
  frame_ = frame;
  model_.setText(text);
  model_.selectAll();
}

// Only the index is reset; the last text and frame stay readable until the next open.
void InlineValueEditor::close() { knob_ = -1; }

// While the field is open, key releases are swallowed too, so no control beneath sees half a
// keystroke.
InlineValueEditor::KeyResult InlineValueEditor::key(const KeyEvent& e, platform::Clipboard* clipboard) {
  if (!visible()) return KeyResult::NotMine;
  if (!e.pressed) return KeyResult::Handled;
  if (e.key == Key::Return) return KeyResult::Commit;
  if (e.key == Key::Escape) return KeyResult::Cancel;
  if (e.key == Key::Character && (e.modifiers & platform::kModControl) != 0) {
    switch (e.character) {
      case U'c':
        if (clipboard && model_.hasSelection()) clipboard->setText(model_.selectedText());
        return KeyResult::Handled;
      case U'x':
        // The cut runs only when there is a clipboard to receive it, so without one the selected
        // text is kept.
        if (clipboard && model_.hasSelection()) clipboard->setText(model_.cutSelection());
        return KeyResult::Handled;
      case U'v':
        if (clipboard) {
          // When the clipboard gives nothing in time, the text and selection stay as they were.
          if (auto pasted = clipboard->getText(kPasteTimeout)) model_.insert(*pasted);
        }
        return KeyResult::Handled;
      default:
        break;
    }
  }
  if (model_.handleKey(e)) return KeyResult::Handled;
  // Up, Down, Tab and the rest: the field takes them so that they reach no
  // control beneath it.
  return KeyResult::Handled;
}

void InlineValueEditor::typeText(const std::string& utf8) {
  if (visible()) model_.insert(utf8);
}

// Text 40 wide in a 74-wide frame at x = 100 starts at 117. It must use the same font and centring
// as the drawText in paint, or the caret drifts off the glyphs.
double InlineValueEditor::textLeft(platform::Canvas2D& canvas) const {
  const double width = canvas.measureText(model_.text(), font()).width;
  return frame_.x + (frame_.width - width) / 2.0;
}

std::size_t InlineValueEditor::caretIndexAt(double x) {
  // Made on first use and kept, since a press arrives without a canvas to measure on. If creation
  // fails, the caret goes to the end of the text.
  if (!measure_) measure_ = platform::createOffscreenCanvas({1, 1}, 1.0);
  if (!measure_) return model_.text().size();
  return measure_->caretIndexAtX(model_.text(), font(), x - textLeft(*measure_));
}

void InlineValueEditor::pointer(platform::Point p, bool extend) {
  if (!visible()) return;
  model_.placeCaret(caretIndexAt(p.x), extend);
}

void InlineValueEditor::paint(platform::Canvas2D& canvas) const {
  if (!visible()) return;
  canvas.fillRect(frame_, kFieldFill);
  canvas.beginPath();
  canvas.addRect({frame_.x + 0.5, frame_.y + 0.5, frame_.width - 1.0, frame_.height - 1.0});
  canvas.stroke(kFieldOutline, 1.0);
  const platform::Font f = font();
  const std::string& text = model_.text();
  const double left = textLeft(canvas);
  // Empty text is measured as "0" so that the caret keeps its height.
  const double textHeight = canvas.measureText(text.empty() ? std::string("0") : text, f).height;
  const double top = frame_.y + (frame_.height - textHeight) / 2.0;
  if (model_.hasSelection()) {
    const double a = left + canvas.caretX(text, f, model_.selectionStart());
    const double b = left + canvas.caretX(text, f, model_.selectionEnd());
    canvas.fillRect({a, top, b - a, textHeight}, kSelection);
  }
  canvas.drawText(text, frame_, f, kFieldText, platform::TextAlign::Center);
  if (!model_.hasSelection()) {
    const double x = std::round(left + canvas.caretX(text, f, model_.caret())) + 0.5;
    canvas.beginPath();
    canvas.moveTo(x, top);
    canvas.lineTo(x, top + textHeight);
    canvas.stroke(kFieldText, 1.0);
  }
}

}  // namespace varnholt::ui
