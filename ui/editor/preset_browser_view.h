// The preset browser panel in the root view: shown over the design at a fixed
// rectangle, hidden until opened, keeping filters, search, scrolling and the
// drawer while hidden. It lists, auditions, loads, stars, deletes, saves,
// copies and pastes presets, asking the root view for loads and host syncs.
// Threads: the editor's (host GUI) thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "plugin/preset_revert_snapshot.h"
#include "ui/editor/browser_list_model.h"
#include "ui/editor/browser_painter.h"
#include "ui/editor/save_drawer.h"
#include "ui/platform/canvas2d.h"
#include "ui/platform/clipboard.h"
#include "ui/platform/geometry.h"
#include "ui/platform/input_events.h"
#include "ui/platform/offscreen_canvas.h"
#include "ui/platform/text_field_model.h"

namespace varnholt::plugin {
class VarnholtPluginInstance;
}

namespace varnholt::ui::platform {
class Image;
}

namespace varnholt::ui {

class PresetBrowserView {
 public:
  // Requests to the root view; each may be empty.
  struct Callbacks {
    std::function<void(int factoryIndex, bool close)> onSelectPreset;
    std::function<void(const std::string& path, bool close)> onLoadUserPreset;
    std::function<void()> onSyncHostAll;
    std::function<void()> onCloseBrowser;
    std::function<void()> requestRedraw;
    std::function<void()> requestKeyboardFocus;
    // The window's clipboard, null without a window.
    std::function<platform::Clipboard*()> clipboard;
    // Hands a folder to the desktop; the platform's opener when empty.
    std::function<bool(const std::string& path)> openFolder;
  };

  PresetBrowserView();
  void setCallbacks(Callbacks callbacks) { cb_ = std::move(callbacks); }

  bool visible() const { return visible_; }
  void setVisible(bool visible) { visible_ = visible; }
  bool contains(platform::Point p) const;

  // Shows the panel: notes the sound for Revert, opens or closes the drawer
  // (prefilling the name), rebuilds the list and focuses a field.
  void open(bool withSaveDrawer, float scale, int activePreset, plugin::VarnholtPluginInstance* instance);

  // Called on every layout change. The list is rebuilt only while showing and
  // when the active preset or the instance changed, never for a size step.
  void updateScaleLayout(float scale, int activePreset, plugin::VarnholtPluginInstance* instance);
  float scale() const { return scale_; }
  int activePreset() const { return model_.activePreset; }
  int layoutUpdates() const { return layoutUpdates_; }

  // Toolbar previous/next: wraps within the current filter, works hidden.
  bool stepFilteredPresetByDelta(int delta);

  // Input in logical design units; true when the browser used the event.
  void handlePointer(const platform::PointerEvent& e);
  bool handleKey(const platform::KeyEvent& e);
  void handleText(const std::string& utf8);
  void handleScroll(const platform::ScrollEvent& e);

  // Draws the panel at its place in design units, from a picture kept until
  // something drawn in it changes; `pixelScale` is the canvas's pixels per unit.
  void paint(platform::Canvas2D& canvas, double pixelScale) const;
  // Everything the panel's picture depends on.
  std::string drawnKey() const;
  // Draws the panel with its origin at (0, 0).
  void paintPanel(platform::Canvas2D& canvas) const;
  // What the chrome's picture depends on.
  std::string chromeKey() const;

  // State for the root view, the pictures and tests.
  const browser::BrowserListModel& model() const { return model_; }
  browser::BrowserListModel& model() { return model_; }
  const browser::StatusLine& status() const { return status_; }
  browser::BrowserField focus() const { return focus_; }
  void setFocus(browser::BrowserField field) { focusField(field); }
  platform::TextFieldModel& searchField() { return search_; }
  platform::TextFieldModel& nameField() { return name_; }
  platform::TextFieldModel& notesField() { return notes_; }
  // Rebuilds now (a user action).
  void rebuild();
  // Runs the save with the drawer's fields.
  void commitSave();

 private:
  void pressInPanel(platform::Point p, int clickCount, bool extend);
  // Focuses a field and puts its caret under x (panel units).
  void pressField(browser::BrowserField field, double x, bool extend);
  bool clipboardChord(char32_t character);
  void pressHeader(double x);
  void pressDrawer(platform::Point p);
  void pressCell(int entry, platform::Point p, int clickCount);
  void loadEntry(int index, bool close);
  void toggleDrawer();
  void closeDrawer();
  void prefillName();
  void focusField(browser::BrowserField field);
  void setStatus(browser::StatusLine status);
  void copyToClipboard();
  void pasteFromClipboard();
  void searchChanged();
  bool navigate(platform::Key key);
  platform::TextFieldModel* focusedField();
  void redraw();

  Callbacks cb_;
  bool visible_ = false;
  float scale_ = 1.0f;
  int layoutUpdates_ = 0;
  bool built_ = false;
  plugin::VarnholtPluginInstance* instance_ = nullptr;
  browser::BrowserListModel model_;
  plugin::PresetRevertSnapshot preBrowse_;
  platform::TextFieldModel search_{63};
  platform::TextFieldModel name_{63};
  platform::TextFieldModel notes_{95};
  browser::BrowserField focus_ = browser::BrowserField::None;
  browser::StatusLine status_;
  std::string folderHint_;
  int userCount_ = 0;
  std::uint64_t revision_ = 0;
  mutable std::unique_ptr<platform::OffscreenCanvas> picture_;
  mutable std::string pictureKey_;
  mutable std::string seenKey_;  // the state drawn last
  mutable std::shared_ptr<platform::Image> pictureImage_;
  mutable std::unique_ptr<platform::OffscreenCanvas> chrome_;
  std::unique_ptr<platform::OffscreenCanvas> measure_;  // text metrics for caret placement
  mutable std::shared_ptr<platform::Image> chromeImage_;
  mutable std::string chromeKey_;
  browser::BrowserPaintInputs paintInputs() const;
  double scrollCarry_ = 0.0;
};

}  // namespace varnholt::ui
