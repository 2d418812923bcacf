#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/platform/input_events.h"

namespace varnholt::ui::platform {

// Editing state of a one-line text field: UTF-8 text, a caret and a selection
// (anchor..caret), both byte offsets on code-point boundaries. Drawing is left
// to the owner; this only edits.
class TextFieldModel {
 public:
  explicit TextFieldModel(std::size_t maxCodePoints = 63) : maxCodePoints_(maxCodePoints) {}

  void setText(std::string_view utf8);  // caret at the end, nothing selected
  const std::string& text() const { return text_; }
  std::size_t caret() const { return caret_; }
  std::size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
  std::size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
  bool hasSelection() const { return caret_ != anchor_; }
  std::string selectedText() const;

  void selectAll();
  // Puts the caret at the code-point boundary at or before `byteOffset`
  // (a click), extending the selection from the anchor when `extend` (a drag
  // or Shift-click).
  void placeCaret(std::size_t byteOffset, bool extend);
  // Replaces the selection; line breaks and control characters are dropped and
  // the text is cut to the code-point limit.
  void insert(std::string_view utf8);
  // Removes the selection and returns it (cut).
  std::string cutSelection();
  // Steps back through the edits since the last setText; false when none is left.
  bool undo();
  // Handles editing keys: Backspace, Delete, Left, Right, Home, End and the
  // Control chords A (select all) and Z (undo). Returns false for keys the
  // owner handles: Return, Escape, Tab, Up and Down (a field's owner steps
  // through its list with them), the clipboard chords and the rest.
  bool handleKey(const KeyEvent& key);

 private:
  std::size_t previousBoundary(std::size_t pos) const;
  std::size_t nextBoundary(std::size_t pos) const;
  void eraseSelection();
  void moveCaret(std::size_t pos, bool extend);
  void remember();

  struct State {
    std::string text;
    std::size_t caret, anchor;
  };
  std::vector<State> history_;

  std::string text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::size_t maxCodePoints_;
};

}  // namespace varnholt::ui::platform
