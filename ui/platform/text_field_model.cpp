#include "ui/platform/text_field_model.h"

namespace varnholt::ui::platform {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

std::size_t countCodePoints(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += isContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return n;
}

// Drops control characters and malformed sequences, keeping whole code points.
std::string sanitize(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > in.size()) {
      ++i;
      continue;
    }
    bool ok = true;
    for (std::size_t k = 1; k < len; ++k) ok = ok && isContinuation(static_cast<unsigned char>(in[i + k]));
    if (ok && !(len == 1 && (c < 0x20 || c == 0x7f))) out.append(in.substr(i, len));
    i += ok ? len : 1;
  }
  return out;
}

}  // namespace

void TextFieldModel::setText(std::string_view utf8) {
  text_.clear();
  caret_ = anchor_ = 0;
  insert(utf8);
}

std::string TextFieldModel::selectedText() const {
  return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

void TextFieldModel::selectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

std::size_t TextFieldModel::previousBoundary(std::size_t pos) const {
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && isContinuation(static_cast<unsigned char>(text_[pos]))) --pos;
  return pos;
}

std::size_t TextFieldModel::nextBoundary(std::size_t pos) const {
  if (pos >= text_.size()) return text_.size();
  ++pos;
  while (pos < text_.size() && isContinuation(static_cast<unsigned char>(text_[pos]))) ++pos;
  return pos;
}

void TextFieldModel::eraseSelection() {
  const std::size_t a = selectionStart(), b = selectionEnd();
  text_.erase(a, b - a);
  caret_ = anchor_ = a;
}

void TextFieldModel::moveCaret(std::size_t pos, bool extend) {
  caret_ = pos;
  if (!extend) anchor_ = pos;
}

void TextFieldModel::insert(std::string_view utf8) {
  std::string clean = sanitize(utf8);
  eraseSelection();
  const std::size_t room = maxCodePoints_ > countCodePoints(text_) ? maxCodePoints_ - countCodePoints(text_) : 0;
  std::size_t cut = 0, n = 0;
  while (cut < clean.size() && n < room) {
    ++cut;
    while (cut < clean.size() && isContinuation(static_cast<unsigned char>(clean[cut]))) ++cut;
    ++n;
  }
  clean.resize(cut);
  text_.insert(caret_, clean);
  caret_ += clean.size();
  anchor_ = caret_;
}

bool TextFieldModel::handleKey(const KeyEvent& key) {
  if (!key.pressed) return false;
  const bool extend = (key.modifiers & kModShift) != 0;
  switch (key.key) {
    case Key::Backspace:
      if (!hasSelection()) anchor_ = previousBoundary(caret_);
      eraseSelection();
      return true;
    case Key::Delete:
      if (!hasSelection()) anchor_ = nextBoundary(caret_);
      eraseSelection();
      return true;
    case Key::Left:
      if (hasSelection() && !extend) {
        moveCaret(selectionStart(), false);
      } else {
        moveCaret(previousBoundary(caret_), extend);
      }
      return true;
    case Key::Right:
      if (hasSelection() && !extend) {
        moveCaret(selectionEnd(), false);
      } else {
        moveCaret(nextBoundary(caret_), extend);
      }
      return true;
    case Key::Home:
    case Key::Up:
      moveCaret(0, extend);
      return true;
    case Key::End:
    case Key::Down:
      moveCaret(text_.size(), extend);
      return true;
    default:
      return false;
  }
}

}  // namespace varnholt::ui::platform
