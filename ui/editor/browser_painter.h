// Draws the preset browser panel in panel units (origin at the panel's top
// left): header buttons, tabs, tag chips, the save drawer, the grid, the
// detail panel, the status line and the text fields with their caret.
// Threads: whichever thread owns the canvas.
#pragma once

#include <string>

#include "ui/editor/browser_list_model.h"
#include "ui/editor/save_drawer.h"
#include "ui/platform/canvas2d.h"
#include "ui/platform/text_field_model.h"

namespace varnholt::ui::browser {

enum class BrowserField { None, Search, Name, Notes };

struct BrowserPaintInputs {
  const BrowserListModel* model = nullptr;
  const platform::TextFieldModel* searchField = nullptr;
  const platform::TextFieldModel* nameField = nullptr;
  const platform::TextFieldModel* notesField = nullptr;
  BrowserField focus = BrowserField::None;
  StatusLine status;
  std::string folderHint;
  int userPresetCount = 0;
  bool mixLocked = false;
};

// Text-field fonts and frames; text starts kFieldInset after the frame's left edge.
inline constexpr platform::Font kSearchFieldFont{platform::FontFamily::Sans, 400, 11.4};
inline constexpr platform::Font kNameFieldFont{platform::FontFamily::Sans, 600, 11.2};
inline constexpr platform::Font kNotesFieldFont{platform::FontFamily::Sans, 400, 10.8};
inline constexpr double kFieldInset = 6.0;
inline constexpr platform::Rect kSearchFieldRect{20, 14, 268, 28};
inline constexpr platform::Rect kNameFieldRect{114, 126, 356, 26};
inline constexpr platform::Rect kNotesFieldRect{536, 126, 348, 26};

inline constexpr const char* kKeyboardHelpText =
    "Keyboard: ↑/↓/←/→ Live Audition  •  Return: Load & Close  •  Esc: Close  •  Double-Click: Load & Close";

// The whole panel: the chrome, then the content.
void paintPresetBrowser(platform::Canvas2D& c, const BrowserPaintInputs& in);
// What changes only with the filters, the drawer and the user preset count:
// panel, buttons, tabs, chips, the drawer's frame and the detail box.
void paintPresetBrowserChrome(platform::Canvas2D& c, const BrowserPaintInputs& in);
// Text fields, grid cells, the detail texts and the status line.
void paintPresetBrowserContent(platform::Canvas2D& c, const BrowserPaintInputs& in);

}  // namespace varnholt::ui::browser
