/*
 * Gives the painters their colours, box styles and font builders as compile-time values, so there
 * is no state and no set-up call. Colours are red, green, blue and alpha from 0 to 1, and further
 * shades are derived with withAlpha and scaled. BoxStyle bundles what a labelled box needs, and
 * pillActive builds one from a single accent. The colour helpers stand first because constants
 * further down call them in their initialisers.
 */
#pragma once

// Colours, pill styles and fonts of the chassis drawing, named once.

#include <array>

#include "ui/platform/canvas2d.h"

namespace varnholt::ui::palette {

using platform::Color;
using platform::Font;
using platform::FontFamily;

// Replaces the alpha instead of multiplying it, so an accent that is already translucent still
// ends up at exactly a.
constexpr Color withAlpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
// k acts on the colour channels and a replaces the alpha, so darkening does not also fade. There
// is no clamp: a k above 1 can push a channel past 1.
constexpr Color scaled(Color c, float k, float a) { return {c.r * k, c.g * k, c.b * k, a}; }
// level sets the three channels alike, so less than 1 gives grey. The idle box labels below keep
// level at 1 and lower a instead, as in white(1.0f, 0.78f).
constexpr Color white(float level, float a = 1.0f) { return {level, level, level, a}; }

inline constexpr Color kFallbackBackdrop{0.042f, 0.049f, 0.064f, 1.0f};

// Circuit accent: canvas frame, preset box outline, selected segments,
// status readout, filter knobs.
inline constexpr std::array<Color, 3> kCircuitAccent{{{0.24f, 0.86f, 1.0f, 1.0f},
                                                      {1.0f, 0.62f, 0.22f, 1.0f},
                                                      {0.22f, 0.96f, 0.58f, 1.0f}}};

// Knob colours.
inline constexpr Color kKnobAmber{1.0f, 0.62f, 0.18f, 1.0f};
inline constexpr Color kKnobCyan{0.26f, 0.88f, 1.0f, 1.0f};
inline constexpr Color kKnobMix{0.24f, 0.95f, 0.7f, 1.0f};
inline constexpr Color kKnobTrim{1.0f, 0.78f, 0.32f, 1.0f};
inline constexpr Color kModulationDot{1.0f, 0.8f, 0.28f, 1.0f};
inline constexpr Color kDotHighlight{1.0f, 0.99f, 0.95f, 1.0f};
// At alpha 0.1 this barely tints what is under it, so the result depends on the background already
// being drawn.
inline constexpr Color kUnlitDot{0.72f, 0.82f, 0.96f, 0.1f};
inline constexpr Color kPointerShadow{0.02f, 0.03f, 0.05f, 0.86f};
inline constexpr Color kPointer{0.98f, 0.99f, 1.0f, 1.0f};
inline constexpr Color kValueBox{0.016f, 0.022f, 0.032f, 0.76f};
inline constexpr Color kValueGlass{0.75f, 0.88f, 1.0f, 0.055f};
inline constexpr Color kValueText{0.93f, 0.96f, 1.0f, 1.0f};

// Pill accents.
inline constexpr Color kAbAccent{1.0f, 0.72f, 0.24f, 1.0f};
inline constexpr Color kCopyAccent{0.5f, 0.8f, 1.0f, 1.0f};
inline constexpr Color kStepAccent{0.4f, 0.8f, 1.0f, 1.0f};
inline constexpr Color kFavouriteAccent{1.0f, 0.78f, 0.22f, 1.0f};
inline constexpr Color kMixAccent{1.0f, 0.72f, 0.22f, 1.0f};
inline constexpr Color kCrashAccent{1.0f, 0.58f, 0.18f, 1.0f};
inline constexpr Color kFreezeAccent{0.36f, 0.94f, 1.0f, 1.0f};
inline constexpr Color kLevelMatchAccent{0.25f, 0.92f, 0.62f, 1.0f};
inline constexpr Color kZeroLatAccent{0.3f, 0.84f, 1.0f, 1.0f};
inline constexpr Color kBypassAccent{1.0f, 0.42f, 0.32f, 1.0f};

// The constants below fill the members by position: fill, outline, outline width, label colour.
// Swapping two of the colours would still compile and recolour the boxes.
struct BoxStyle {
  Color fill;
  Color outline;
  double outlineWidth;
  Color label;
};

inline constexpr double kPillRadius = 4.5;
// Has a thinner outline than pillActive, 0.85 against 1.1, so the state shows in line weight as
// well as colour.
inline constexpr BoxStyle kPillInactive{{0.068f, 0.082f, 0.11f, 0.92f}, {0.21f, 0.26f, 0.33f, 0.72f}, 0.85,
                                        white(1.0f, 0.78f)};
// The accent at 0.3 strength fills, the full accent outlines and the label is white. For
// kBypassAccent the fill comes to 0.3, 0.126, 0.096 at alpha 0.92.
constexpr BoxStyle pillActive(Color accent) {
  return {scaled(accent, 0.3f, 0.92f), withAlpha(accent, 0.95f), 1.1, white(1.0f)};
}

// Undo / redo buttons.
inline constexpr BoxStyle kHistoryEnabled{{0.11f, 0.25f, 0.35f, 0.94f}, {0.36f, 0.88f, 1.0f, 0.95f}, 1.1, white(1.0f)};
// Carries its own dim label colour, so a disabled button differs in its text as well as its box.
inline constexpr BoxStyle kHistoryDisabled{{0.068f, 0.082f, 0.11f, 0.94f}, {0.19f, 0.23f, 0.30f, 0.65f}, 0.8,
                                           {0.5f, 0.56f, 0.66f, 0.78f}};
// Save button: modified preset vs saved.
inline constexpr BoxStyle kSaveDirty{{0.24f, 0.17f, 0.07f, 0.94f}, {1.0f, 0.72f, 0.24f, 0.95f}, 1.15,
                                     {1.0f, 0.88f, 0.62f, 0.96f}};
inline constexpr BoxStyle kSaveClean{{0.075f, 0.098f, 0.135f, 0.94f}, {0.36f, 0.86f, 1.0f, 0.75f}, 0.9,
                                     {0.9f, 0.95f, 1.0f, 0.96f}};
inline constexpr Color kFloppyLabel{0.92f, 0.96f, 1.0f, 0.88f};
inline constexpr Color kPresetBoxFill{0.048f, 0.072f, 0.112f, 0.94f};

inline constexpr BoxStyle kZoomClosed{{0.08f, 0.10f, 0.14f, 0.94f}, {0.28f, 0.34f, 0.44f, 1.0f}, 0.9, white(1.0f)};
inline constexpr BoxStyle kZoomOpen{{0.14f, 0.28f, 0.38f, 0.94f}, {0.4f, 0.9f, 1.0f, 1.0f}, 1.15, white(1.0f)};
inline constexpr BoxStyle kLangClosed{{0.075f, 0.098f, 0.135f, 0.94f}, {0.28f, 0.34f, 0.44f, 1.0f}, 0.9, white(1.0f)};
inline constexpr BoxStyle kLangOpen{{0.22f, 0.16f, 0.07f, 0.94f}, {1.0f, 0.72f, 0.26f, 1.0f}, 1.2, white(1.0f)};
inline constexpr Color kGlobeClosed{0.78f, 0.86f, 0.96f, 0.9f};
inline constexpr Color kGlobeOpen{1.0f, 0.82f, 0.5f, 1.0f};

inline constexpr Color kHelpFillOpen{0.14f, 0.32f, 0.44f, 0.94f};
inline constexpr Color kHelpFillCardsOn{0.085f, 0.19f, 0.27f, 0.94f};
inline constexpr Color kHelpFillIdle{0.068f, 0.082f, 0.11f, 0.94f};
inline constexpr Color kHelpOutlineLit{0.34f, 0.88f, 1.0f, 0.92f};
inline constexpr Color kHelpOutlineIdle{0.24f, 0.30f, 0.40f, 0.72f};
inline constexpr Color kHelpDotGlow{0.26f, 0.94f, 0.78f, 0.35f};
inline constexpr Color kHelpDotCore{0.32f, 0.96f, 0.82f, 0.98f};
inline constexpr Color kHelpDotOff{0.35f, 0.42f, 0.52f, 0.55f};

// Selectors and grids.
inline constexpr Color kRoutingSelectedFill{0.12f, 0.28f, 0.42f, 0.92f};
inline constexpr BoxStyle kSegmentIdle{{0.045f, 0.056f, 0.076f, 0.74f}, {0.18f, 0.22f, 0.29f, 1.0f}, 0.8,
                                       white(1.0f, 0.76f)};
// A width alone rather than a BoxStyle: the selected outline colour follows the circuit, as noted
// at kCircuitAccent, so it cannot be one fixed entry here.
inline constexpr double kSegmentOutlineSelected = 1.3;
inline constexpr BoxStyle kEnvTargetSelected{{0.44f, 0.28f, 0.10f, 0.9f}, {1.0f, 0.7f, 0.24f, 1.0f}, 1.2, white(1.0f)};
inline constexpr BoxStyle kLfoSelected{{0.12f, 0.34f, 0.48f, 0.9f}, {0.28f, 0.88f, 1.0f, 1.0f}, 1.2, white(1.0f)};
inline constexpr BoxStyle kGridIdle{{0.056f, 0.07f, 0.096f, 0.9f}, {0.19f, 0.24f, 0.31f, 1.0f}, 0.75,
                                    white(1.0f, 0.45f)};
inline constexpr Color kEnvHeading{1.0f, 0.74f, 0.3f, 0.95f};
inline constexpr Color kLfoHeading{0.32f, 0.9f, 1.0f, 0.95f};
inline constexpr Color kEnvBarFill{0.025f, 0.032f, 0.044f, 0.9f};
inline constexpr Color kEnvBarOutline{0.2f, 0.25f, 0.32f, 1.0f};
inline constexpr Color kEnvLevel{1.0f, 0.68f, 0.2f, 1.0f};
inline constexpr Color kSyncOnFill{0.16f, 0.36f, 0.5f, 0.92f};
inline constexpr Color kSyncOffFill{0.06f, 0.08f, 0.11f, 0.92f};
inline constexpr Color kSyncOutline{0.32f, 0.84f, 1.0f, 1.0f};

inline constexpr Color kResizeGrip{0.48f, 0.56f, 0.68f, 0.88f};
inline constexpr Color kFileDropFrame{0.28f, 0.92f, 1.0f, 0.95f};

// Weights: regular 400, medium 500, semibold 600, bold 700, heavy 900.
constexpr Font sans(int weight, double size) { return {FontFamily::Sans, weight, size}; }
// weight takes the constants below; size is a double because the painters use fractions such as
// 8.6 and 9.5.
constexpr Font mono(int weight, double size) { return {FontFamily::Monospace, weight, size}; }
// Plain ints because Font takes its weight as a number.
inline constexpr int kMedium = 500;
inline constexpr int kSemibold = 600;
inline constexpr int kBold = 700;
inline constexpr int kHeavy = 900;

}  // namespace varnholt::ui::palette
