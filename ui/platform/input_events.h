#pragma once

#include <cstdint>
#include <string>

#include "ui/platform/geometry.h"

namespace varnholt::ui::platform {

enum class MouseButton : std::uint8_t { NoButton, Left, Middle, Right };

// Modifier keys held during an event, as a bit set.
enum Modifier : std::uint32_t {
  kModNone = 0,
  kModShift = 1u << 0,
  kModControl = 1u << 1,
  kModAlt = 1u << 2,
  kModSuper = 1u << 3,
};

// The editor speaks of Option and Command; on Linux they are Alt and Control.
inline constexpr std::uint32_t kModOption = kModAlt;
inline constexpr std::uint32_t kModCommand = kModControl;

enum class PointerEventKind : std::uint8_t { Down, Up, Move, Drag, Enter, Leave };

struct PointerEvent {
  PointerEventKind kind = PointerEventKind::Move;
  Point position;                          // logical units in the window
  MouseButton button = MouseButton::NoButton;  // the changed button (Down/Up) or the first held one (Drag)
  int clickCount = 0;                      // 1 single, 2 double, ... (Down and Up only)
  std::uint32_t modifiers = kModNone;
  double timeSeconds = 0.0;                // media clock
};

// Relative motion while the pointer is locked, in logical units (positive y downwards).
struct LockedMotionEvent {
  double dx = 0.0;
  double dy = 0.0;
  std::uint32_t modifiers = kModNone;
  MouseButton heldButton = MouseButton::NoButton;
};

enum class ScrollPhase : std::uint8_t { NoPhase, Begin, Changed, End };

// Positive dy scrolls up (away from the user), positive dx scrolls right.
struct ScrollEvent {
  Point position;
  double dx = 0.0;
  double dy = 0.0;
  bool precise = false;  // true: smooth scrolling, deltas in logical units; false: wheel lines
  ScrollPhase phase = ScrollPhase::NoPhase;
  ScrollPhase momentumPhase = ScrollPhase::NoPhase;  // no momentum scrolling on this platform
  std::uint32_t modifiers = kModNone;
  double timeSeconds = 0.0;
};

// Trackpad pinch: magnification is the relative change since the previous event.
struct PinchEvent {
  Point position;
  double magnification = 0.0;
  ScrollPhase phase = ScrollPhase::Changed;
};

enum class Key : std::uint8_t {
  Unknown,
  Return,
  Escape,
  Tab,
  Backspace,
  Delete,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  // A character key held with Control (a command such as Control+C); the
  // character is in `character`, lower case for letters. Characters typed
  // without Control arrive as text instead.
  Character,
};

struct KeyEvent {
  Key key = Key::Unknown;
  bool pressed = true;
  std::uint32_t modifiers = kModNone;
  char32_t character = 0;  // Key::Character only
};

}  // namespace varnholt::ui::platform
