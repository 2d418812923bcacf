// The one-line field for typing a knob's value over its value box: editing
// state, the keys and chords users expect (select all, copy, cut, paste,
// undo, caret placed where clicked) and its drawing. Committing and cancelling
// are the owner's; the field only reports which one the keys ask for.
// Threads: the editor's (host GUI) thread.
#pragma once

#include <memory>
#include <string>

#include "ui/platform/canvas2d.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/input_events.h"
#include "ui/platform/offscreen_canvas.h"
#include "ui/platform/text_field_model.h"

namespace varnholt::ui {

class InlineValueEditor {
 public:
  enum class KeyResult { NotMine, Handled, Commit, Cancel };

  // Shows `text` over `frame` (logical units) with all of it selected.
  void open(int knobIndex, const std::string& text, platform::Rect frame, bool compact);
  void close();
  bool visible() const { return knob_ >= 0; }
  int knob() const { return knob_; }
  platform::Rect frame() const { return frame_; }
  void setFrame(platform::Rect frame) { frame_ = frame; }
  const std::string& text() const { return model_.text(); }
  const platform::TextFieldModel& model() const { return model_; }

  // Keys while the field has focus; the clipboard may be null (no window).
  KeyResult key(const platform::KeyEvent& e, platform::Clipboard* clipboard);
  void typeText(const std::string& utf8);
  // A press or drag inside the field places the caret; Shift or a drag extends.
  void pointer(platform::Point logical, bool extend);

  void paint(platform::Canvas2D& canvas) const;
  platform::Font font() const;

 private:
  std::size_t caretIndexAt(double x);
  double textLeft(platform::Canvas2D& canvas) const;

  int knob_ = -1;
  bool compact_ = false;
  platform::Rect frame_{0, 0, 74, 22};
  platform::TextFieldModel model_{63};
  std::unique_ptr<platform::OffscreenCanvas> measure_;  // text metrics for caret placement
};

}  // namespace varnholt::ui
