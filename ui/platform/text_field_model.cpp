/*
 * Edits UTF-8 text by byte offset while keeping the caret and anchor between code points. New text
 * enters through insert, which sanitizes it, snapshots the old state, erases the selection and
 * adds what fits under the limit. Deletions share eraseSelection, which needs both offsets to lie
 * within text_, so text and offsets have to change together. A snapshot must be taken before an
 * edit, since undo can only restore what remember has saved.
 */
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
    // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. Zero marks a byte
    // that cannot start a sequence, such as a stray continuation byte.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > in.size()) {
      ++i;
      continue;
    }
    bool ok = true;
    for (std::size_t k = 1; k < len; ++k) ok = ok && isContinuation(static_cast<unsigned char>(in[i + k]));
    if (ok && !(len == 1 && (c < 0x20 || c == 0x7f))) out.append(in.substr(i, len));
    // A broken sequence advances by one byte only, so a valid character right behind a bad lead
    // byte is still found.
    i += ok ? len : 1;
  }
  return out;
}

}  // namespace

void TextFieldModel::setText(std::string_view utf8) {
  text_.clear();
  // insert erases the selection first, and std::string::erase throws if it starts past the end, so
  // old offsets must not outlive the old text.
  caret_ = anchor_ = 0;
  insert(utf8);
  // Cleared last because insert may have pushed a snapshot, which would let undo step back past
  // the new text.
  history_.clear();
}

void TextFieldModel::remember() {
  // Enough steps for a field of 63 characters typed one by one.
  constexpr std::size_t kMaxSteps = 128;
  if (history_.size() >= kMaxSteps) history_.erase(history_.begin());
  history_.push_back({text_, caret_, anchor_});
}

bool TextFieldModel::undo() {
  if (history_.empty()) return false;
  State& s = history_.back();
  text_ = std::move(s.text);
  caret_ = s.caret;
  anchor_ = s.anchor;
  history_.pop_back();
  return true;
}

void TextFieldModel::placeCaret(std::size_t byteOffset, bool extend) {
  // With a two-byte character at the start, offset 1 lands on its continuation byte and steps back
  // to 0.
  std::size_t pos = byteOffset > text_.size() ? text_.size() : byteOffset;
  while (pos > 0 && pos < text_.size() && isContinuation(static_cast<unsigned char>(text_[pos]))) --pos;
  moveCaret(pos, extend);
}

std::string TextFieldModel::cutSelection() {
  std::string cut = selectedText();
  if (!cut.empty()) {
    remember();
    eraseSelection();
  }
  return cut;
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
  if (clean.empty() && !hasSelection()) return;
  remember();
  eraseSelection();
  // Measured after the erase, so replaced text frees its space: with a limit of 63, 60 code points
  // and 5 of them selected, room is 8.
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
      // Selecting the previous code point lets one erase path serve both cases. At offset 0 the
      // anchor stays on the caret, so no snapshot is stored.
      if (!hasSelection()) anchor_ = previousBoundary(caret_);
      if (hasSelection()) remember();
      eraseSelection();
      return true;
    case Key::Delete:
      if (!hasSelection()) anchor_ = nextBoundary(caret_);
      if (hasSelection()) remember();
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
      moveCaret(0, extend);
      return true;
    case Key::End:
      moveCaret(text_.size(), extend);
      return true;
    case Key::Character:
      // Plain characters are declined here and change nothing; typed text has to arrive through
      // insert.
      if ((key.modifiers & kModControl) == 0) return false;
      if (key.character == U'a') {
        selectAll();
        return true;
      }
      if (key.character == U'z' && (key.modifiers & kModShift) == 0) {
        // The chord counts as handled even when the history is empty.
        undo();
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace varnholt::ui::platform
