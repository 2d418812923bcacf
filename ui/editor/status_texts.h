// Guide-bar texts of the toolbar and knob actions, with their Korean
// wordings where the interface shows one.
// Threads: any (constant data).
#pragma once

#include "i18n/ui_lang.h"

namespace varnholt::ui::status {

// One guide-bar text with an optional Korean wording. It holds bare pointers and in() returns one
// of them uncopied, so the texts must outlive their users, as the string literals below do.
struct Wording {
  const char* english;
  const char* korean;  // null: the English text in every language
  // Korean gets its own wording only where one exists; kUndoApplied, for example, gives the
  // English text in Korean too.
  const char* in(i18n::UiLang lang) const { return lang == i18n::UiLang::Korean && korean ? korean : english; }
};

inline constexpr Wording kUndoApplied{"↶ Undo applied.", nullptr};
inline constexpr Wording kRedoApplied{"↷ Redo applied.", nullptr};
inline constexpr Wording kCopiedToOtherSlot{"✓ Copied active state to alternate A/B comparison slot.", nullptr};
// Shown when crash is pressed in routing mode 0; in the other modes the press shows
// kCrashTriggered instead.
inline constexpr Wording kCrashRefused{
    "ℹ Mode B (Pure Analog Circuit) is active — switch to Mode A1 (Spring) or Mode A2 (Plate) to trigger ⚡ CRASH.",
    "ℹ 현재 Mode B(순수 아날로그 회로) 상태입니다 — ⚡ CRASH 타격은 Mode A1(스프링) 또는 Mode A2(플레이트)에서 "
    "동작합니다."};
inline constexpr Wording kCrashTriggered{"⚡ SPRING CRASH / PLATE THUMP TRIGGERED!",
                                         "⚡ 스프링 탱크 충돌 / 플레이트 타격음(CRASH) 발생!"};
// The same refusal for freeze, which has no matching text for success.
inline constexpr Wording kFreezeRefused{
    "ℹ Mode B (Pure Analog Circuit) is active — switch to Mode A1 (Spring) or Mode A2 (Plate) to engage ❄ FREEZE.",
    "ℹ 현재 Mode B(순수 아날로그 회로) 상태입니다 — ❄ FREEZE 무한 잔향은 Mode A1/A2 리버브 모드에서 동작합니다."};
inline constexpr Wording kTankKnobInCircuitMode{
    "ℹ Mode B (Pure Analog Circuit) is active — select Mode A1 (Spring) or Mode A2 (Plate) above to hear reverb "
    "tank controls.",
    "ℹ 현재 Mode B(순수 아날로그 회로) 상태입니다 — 리버브 잔향 노브 소리를 들으려면 상단 Mode A1(스프링) 또는 "
    "Mode A2(플레이트)를 선택하세요."};
// toggleHintsFromPill() saves the preferences before it picks one of these two.
inline constexpr Wording kHintsOn{"💡 Interactive Popover Help Hints: ON (saved globally)", nullptr};
inline constexpr Wording kHintsOff{"💡 Interactive Popover Help Hints: OFF (saved globally)", nullptr};

}  // namespace varnholt::ui::status
