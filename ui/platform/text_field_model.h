#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
  // Replaces the selection; line breaks and control characters are dropped and
  // the text is cut to the code-point limit.
  void insert(std::string_view utf8);
  // Handles editing keys (Backspace, Delete, arrows, Home, End, Control+A).
  // Returns false for keys the owner handles (Return, Escape, Tab, others).
  bool handleKey(const KeyEvent& key);

 private:
  std::size_t previousBoundary(std::size_t pos) const;
  std::size_t nextBoundary(std::size_t pos) const;
  void eraseSelection();
  void moveCaret(std::size_t pos, bool extend);

  std::string text_;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  std::size_t maxCodePoints_;
};

}  // namespace varnholt::ui::platform
