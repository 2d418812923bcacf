/*
 * Turns pointer, key, text and scroll events into changes of the browser model, preset loads
 * through the host callbacks, and a cached drawing of the panel. open() sets the instance, the
 * revert snapshot and the visible flag; the event handlers do nothing while the view is hidden.
 * Filter and drawer changes go through rebuild(), which refreshes the model and the user preset
 * count from the instance and ends in redraw(). That raises a revision which is part of the
 * drawing key, so paint() can tell that its kept picture is stale.
 */
#include "ui/editor/preset_browser_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "plugin/varnholt_plugin_instance.h"
#include "presets/active_preset_name.h"
#include "presets/app_data_dir.h"
#include "presets/preset_text_exchange.h"
#include "presets/user_presets.h"
#include "ui/editor/layout.h"
#include "ui/platform/image.h"
#include "ui/platform/desktop_open.h"

namespace varnholt::ui {

using browser::BrowserField;
using browser::StatusKind;
using platform::Key;
using platform::Point;

namespace {

// Factory presets use indexes 0 to 71. The limit guards the factoryFavorite subscript and clamps
// the index taken back after a revert.
constexpr int kLastFactoryIndex = 71;

// Both ends count as inside. Neighbouring buttons leave gaps between their ranges, so a press at
// 348, between 346 and 350, hits neither.
bool inX(double x, double from, double to) { return x >= from && x <= to; }

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  // HOME may be unset, and building a std::string from a null pointer is undefined, so null
  // becomes an empty string.
  return home ? home : "";
}

}  // namespace

PresetBrowserView::PresetBrowserView() = default;

bool PresetBrowserView::contains(Point p) const { return visible_ && layout::kBrowser.contains(p.x, p.y); }

void PresetBrowserView::redraw() {
  // Raised even when no redraw callback is set, so the next paint still sees a new key.
  ++revision_;
  if (cb_.requestRedraw) cb_.requestRedraw();
}

// For changes of the status line alone. Paths that go on to rebuild() assign status_ directly,
// since the rebuild redraws anyway.
void PresetBrowserView::setStatus(browser::StatusLine status) {
  status_ = std::move(status);
  redraw();
}

void PresetBrowserView::rebuild() {
  model_.rebuild(instance_);
  built_ = true;
  // Asked of the instance without the filter, so the count does not shrink with a search. Without
  // an instance it is 0.
  userCount_ = instance_ ? static_cast<int>(plugin::listUserPresets(*instance_).size()) : 0;
  redraw();
}

void PresetBrowserView::open(bool withSaveDrawer, float scale, int activePreset,
                             plugin::VarnholtPluginInstance* instance) {
  instance_ = instance;
  // Taken before an entry can be auditioned from the panel, so the header's revert button can
  // bring back the sound from before browsing.
  if (instance_) preBrowse_ = instance_->captureRevertSnapshot();
  model_.drawerOpen = withSaveDrawer;
  status_ = {};
  if (withSaveDrawer) prefillName();
  folderHint_ = browser::savedToHint(plugin::getUserPresetsDir(), homeFolder());
  visible_ = true;
  scale_ = scale;
  model_.activePreset = activePreset;
  ++layoutUpdates_;
  rebuild();
  model_.ensureCursorVisible();
  focusField(withSaveDrawer ? BrowserField::Name : BrowserField::Search);
  // Selects the prefilled name so that typing replaces it. It has to follow prefillName(), which
  // sets the text.
  if (withSaveDrawer) name_.selectAll();
}

void PresetBrowserView::updateScaleLayout(float scale, int activePreset, plugin::VarnholtPluginInstance* instance) {
  scale_ = scale;
  ++layoutUpdates_;
  // Compared before the new values are stored below. A change of scale alone does not rebuild the
  // list, and a hidden browser does not either, because open() rebuilds when it is shown.
  const bool changed = activePreset != model_.activePreset || instance != instance_;
  model_.activePreset = activePreset;
  instance_ = instance;
  if (visible_ && (changed || !built_)) rebuild();
}

// Works while the browser is hidden, so it rebuilds the model itself instead of trusting the last
// list. False means that there is no instance or that the filter leaves no entry to step to.
bool PresetBrowserView::stepFilteredPresetByDelta(int delta) {
  if (!instance_) return false;
  model_.rebuild(instance_);
  built_ = true;
  if (model_.count() == 0) return false;
  const int target = plugin::steppedUnifiedPresetIndex(model_.count(), model_.active(), delta);
  loadEntry(target, false);
  return true;
}

// Moves the cursor, then hands the load to the host callback; close is passed through so the host
// can shut the browser as well. An index outside the list is ignored.
void PresetBrowserView::loadEntry(int index, bool close) {
  if (index < 0 || index >= model_.count()) return;
  model_.setCursor(index);
  model_.ensureCursorVisible();
  const auto& entry = model_.entries()[static_cast<std::size_t>(index)];
  if (entry.isUser != 0) {
    // A copy, so the path stays valid even if the callback leads to a rebuild that replaces the
    // entries.
    const std::string path = entry.user.path;
    if (cb_.onLoadUserPreset) cb_.onLoadUserPreset(path, close);
  } else {
    // Stored before the callback, so an updateScaleLayout() that follows with the same index finds
    // no change and skips the rebuild.
    model_.activePreset = entry.factoryIndex;
    if (cb_.onSelectPreset) cb_.onSelectPreset(entry.factoryIndex, close);
  }
  model_.refreshActive(instance_);
  redraw();
}

// ---- pointer

void PresetBrowserView::handlePointer(const platform::PointerEvent& e) {
  if (!visible_ || e.kind != platform::PointerEventKind::Down || e.button != platform::MouseButton::Left) return;
  // From here on positions are relative to the panel's corner, which is what the numbers in the
  // hit tests below mean.
  pressInPanel({e.position.x - layout::kBrowser.x, e.position.y - layout::kBrowser.y}, e.clickCount,
               (e.modifiers & platform::kModShift) != 0);
}

void PresetBrowserView::pressField(BrowserField field, double x, bool extend) {
  focusField(field);
  platform::TextFieldModel* model = focusedField();
  // Null when Name or Notes is asked for while the drawer is closed.
  if (!model) return;
  const platform::Rect frame = field == BrowserField::Search ? browser::kSearchFieldRect
                               : field == BrowserField::Name ? browser::kNameFieldRect
                                                             : browser::kNotesFieldRect;
  const platform::Font font = field == BrowserField::Search ? browser::kSearchFieldFont
                              : field == BrowserField::Name ? browser::kNameFieldFont
                                                            : browser::kNotesFieldFont;
  // A canvas of one pixel is enough, as it serves for measuring text and is not drawn on. It is
  // made on the first press and kept. If it cannot be made, the caret goes to the end of the text.
  if (!measure_) measure_ = platform::createOffscreenCanvas({1, 1}, 1.0);
  const std::size_t index =
      measure_ ? measure_->caretIndexAtX(model->text(), font, x - frame.x - browser::kFieldInset) : model->text().size();
  model->placeCaret(index, extend);
  redraw();
}

// Tests areas in order and stops at the first hit, so the order decides overlaps: the close button
// and the search field come before the header band, and the open drawer before the cells, which
// keeps a press on the drawer from loading an entry.
void PresetBrowserView::pressInPanel(Point p, int clickCount, bool extend) {
  if (inX(p.x, 832, 902) && p.y >= 12 && p.y <= 42) {
    if (cb_.onCloseBrowser) cb_.onCloseBrowser();
    return;
  }
  if (browser::kSearchFieldRect.contains(p)) {
    pressField(BrowserField::Search, p.x, extend);
    return;
  }
  if (p.y >= 14 && p.y <= 42) {
    pressHeader(p.x);
    return;
  }
  // Negative outside the columns. The category and tag rows share the same columns and differ in
  // their y band.
  const int column = browser::tabColumnAt(p.x);
  if (p.y >= 52 && p.y <= 79 && column >= 0) {
    // The column goes through kCatMap to become a category, while the tag row below uses the
    // column itself. Both scroll back to the top because the list changes.
    model_.category = browser::kCatMap[static_cast<std::size_t>(column)];
    model_.setScroll(0);
    rebuild();
    return;
  }
  if (p.y >= 85 && p.y <= 109 && column >= 0) {
    model_.tagIndex = column;
    model_.setScroll(0);
    rebuild();
    return;
  }
  if (model_.drawerOpen && inX(p.x, 20, 902) && p.y >= 116 && p.y <= 242) {
    if (browser::kNameFieldRect.contains(p)) {
      pressField(BrowserField::Name, p.x, extend);
    } else if (browser::kNotesFieldRect.contains(p)) {
      pressField(BrowserField::Notes, p.x, extend);
    } else {
      pressDrawer(p);
    }
    return;
  }
  const int entry = model_.entryAt(p);
  if (entry >= 0) pressCell(entry, p, clickCount);
}

// Picks the button from x alone, as the caller has already checked y. A press at 300 resets the
// filter, one at 500 copies.
void PresetBrowserView::pressHeader(double x) {
  if (inX(x, 294, 346)) {
    // The field and the filter hold separate copies of the search text. Clearing just the field
    // would leave the list filtered.
    search_.setText("");
    model_.search.clear();
    model_.category = plugin::kBrowserTabAll;
    model_.tagIndex = 0;
    model_.setScroll(0);
    status_ = {"Filter reset — showing all Factory & User presets.", StatusKind::Info};
    rebuild();
  } else if (inX(x, 350, 406)) {
    if (!instance_) return;
    instance_->loadInitPreset(true);
    if (cb_.onSyncHostAll) cb_.onSyncHostAll();
    status_ = {"✓ Loaded Init — Clean Studio Slate (neutral starting patch).", StatusKind::Success};
    rebuild();
  } else if (inX(x, 410, 478)) {
    // Needs a valid snapshot from open(); without one the press does nothing.
    if (!instance_ || !preBrowse_.valid) return;
    instance_->restoreRevertSnapshot(preBrowse_);
    // The model's index has to stay within 0 to 71, so a stored -1 becomes 0.
    model_.activePreset = std::clamp(instance_->activeFactoryPreset.load(), 0, kLastFactoryIndex);
    if (cb_.onSyncHostAll) cb_.onSyncHostAll();
    status_ = {"↺ Reverted to pre-browse sound snapshot.", StatusKind::Success};
    rebuild();
  } else if (inX(x, 482, 546)) {
    copyToClipboard();
  } else if (inX(x, 550, 616)) {
    pasteFromClipboard();
  } else if (inX(x, 620, 692)) {
    const std::string folder = plugin::getUserPresetsDir().string();
    if (cb_.openFolder) {
      cb_.openFolder(folder);
    } else {
      platform::openWithDesktop(folder);
    }
  } else if (inX(x, 696, 826)) {
    toggleDrawer();
  }
}

void PresetBrowserView::copyToClipboard() {
  if (!instance_) return;
  // The callback may be unset or return null. Both end in the same message as a failed write, and
  // the preset text is not built without a clipboard.
  platform::Clipboard* clipboard = cb_.clipboard ? cb_.clipboard() : nullptr;
  if (!clipboard || !clipboard->setText(plugin::exportPresetToClipboardText(*instance_))) {
    setStatus({"✕ Could not put the preset text on the clipboard.", StatusKind::Error});
    return;
  }
  setStatus({"✓ Copied <OrrinwakePreset> text to clipboard — share anywhere (Discord, forum, notes)!",
             StatusKind::Success});
}

void PresetBrowserView::pasteFromClipboard() {
  if (!instance_) return;
  platform::Clipboard* clipboard = cb_.clipboard ? cb_.clipboard() : nullptr;
  const std::optional<std::string> text = clipboard ? clipboard->getText() : std::nullopt;
  // No clipboard, no text and text that does not import all end in the error below. The host sync
  // and the rebuild follow a successful import.
  if (text && plugin::importPresetFromClipboardText(*instance_, *text)) {
    if (cb_.onSyncHostAll) cb_.onSyncHostAll();
    status_ = browser::importedStatus(plugin::activePresetCleanName(*instance_));
    rebuild();
    return;
  }
  setStatus({"✕ Clipboard does not contain a valid <OrrinwakePreset v=\"1.0\" .../> block.", StatusKind::Error});
}

// The second argument is true when a user preset is active, which lets the helper treat that name
// differently from a factory one.
void PresetBrowserView::prefillName() {
  if (!instance_) return;
  name_.setText(browser::prefillSaveName(plugin::activePresetCleanName(*instance_),
                                         !plugin::activeUserPresetStem(*instance_).empty()));
}

void PresetBrowserView::toggleDrawer() {
  model_.drawerOpen = !model_.drawerOpen;
  if (model_.drawerOpen) {
    prefillName();
    folderHint_ = browser::savedToHint(plugin::getUserPresetsDir(), homeFolder());
  }
  rebuild();
  // The drawer must already be marked open here, because focusedField() returns null for Name
  // while it is closed. On closing, focus leaves the fields that are no longer shown.
  if (model_.drawerOpen) {
    focusField(BrowserField::Name);
    name_.selectAll();
  } else if (focus_ == BrowserField::Name || focus_ == BrowserField::Notes) {
    focusField(BrowserField::None);
  }
}

void PresetBrowserView::closeDrawer() {
  model_.drawerOpen = false;
  // Sets the focus directly because rebuild() redraws and no keyboard focus needs to be requested.
  if (focus_ == BrowserField::Name || focus_ == BrowserField::Notes) focus_ = BrowserField::None;
  rebuild();
}

void PresetBrowserView::pressDrawer(Point p) {
  // Seven category buttons, each 104 wide on a pitch of 110. A press at x 230 falls in 224 to 328
  // and picks 1; one at 221 lies in the gap after 218 and changes nothing.
  if (p.y >= 162 && p.y <= 187) {
    for (int i = 0; i < 7; ++i) {
      const double left = 114.0 + 110.0 * i;
      if (inX(p.x, left, left + 104)) {
        model_.saveCategory = i;
        redraw();
        return;
      }
    }
    return;
  }
  if (p.y >= 198 && p.y <= 228) {
    // The two ranges do not overlap, so at most one of the actions runs.
    if (inX(p.x, 640, 726)) closeDrawer();
    if (inX(p.x, 734, 886)) commitSave();
  }
}

void PresetBrowserView::commitSave() {
  if (!instance_) return;
  browser::SaveOutcome out = browser::commitPresetSave(*instance_, name_.text(), notes_.text(), model_.saveCategory);
  // On failure the drawer and its fields stay as they are, so the user can correct the entry and
  // try again.
  if (!out.saved) {
    setStatus(std::move(out.status));
    return;
  }
  model_.drawerOpen = false;
  focus_ = BrowserField::None;
  status_ = std::move(out.status);
  rebuild();
  model_.ensureCursorVisible();
  if (cb_.onSyncHostAll) cb_.onSyncHostAll();
}

// Splits a cell by x: the first 28 units toggle the favourite, the part from 400 on deletes a user
// preset, and the rest loads the entry. A factory entry has no delete part, so its right side
// loads too.
void PresetBrowserView::pressCell(int entry, Point p, int clickCount) {
  const auto& e = model_.entries()[static_cast<std::size_t>(entry)];
  const double x = model_.cellRect(entry).x;
  if (p.x < x + 28) {
    if (!instance_) return;
    if (e.isUser != 0) {
      // User favourites are keyed by file name without folder or extension, so "folder/Deep
      // Pad.txt" becomes "Deep Pad".
      instance_->toggleUserPresetFavorite(std::filesystem::path(e.user.path).stem().string());
    } else if (e.factoryIndex >= 0 && e.factoryIndex <= kLastFactoryIndex) {
      {
        // Covers just the flip of the mark. The block ends before saveFavoritesToDisk, so this
        // lock is not held during the save.
        std::lock_guard lock(instance_->stateMutex);
        auto& mark = instance_->factoryFavorite[static_cast<std::size_t>(e.factoryIndex)];
        mark = !mark;
      }
      instance_->saveFavoritesToDisk();
    }
    rebuild();
    if (cb_.onSyncHostAll) cb_.onSyncHostAll();
    return;
  }
  if (e.isUser != 0 && p.x >= x + 400) {
    if (!instance_) return;
    // Deleting takes two presses on the same entry. The first arms it; a press on another user
    // preset's delete part arms that one instead, and a press that loads an entry disarms.
    if (model_.armed() != entry) {
      model_.arm(entry);
      setStatus({"Click [Del?] again on the highlighted user preset to confirm deletion.", StatusKind::Error});
      return;
    }
    // Copied because the rebuild after the deletion replaces the entry that e refers to.
    const std::string name = e.displayName;
    if (plugin::deleteUserPresetFile(*instance_, e.user.path)) {
      status_ = browser::deletedStatus(name);
      rebuild();
      if (cb_.onSyncHostAll) cb_.onSyncHostAll();
    }
    return;
  }
  model_.disarm();
  // With no field focused, the left and right keys step through the presets instead of moving a
  // caret.
  focusField(BrowserField::None);
  // In a double click the first press loads and keeps the browser open, and the second loads again
  // and asks to close.
  loadEntry(entry, clickCount > 1);
}

// ---- keyboard and text

platform::TextFieldModel* PresetBrowserView::focusedField() {
  switch (focus_) {
    case BrowserField::Search:
      return &search_;
    case BrowserField::Name:
      // A field in a closed drawer takes no input, even if focus_ still names it.
      return model_.drawerOpen ? &name_ : nullptr;
    case BrowserField::Notes:
      return model_.drawerOpen ? &notes_ : nullptr;
    case BrowserField::None:
      break;
  }
  return nullptr;
}

void PresetBrowserView::focusField(BrowserField field) {
  focus_ = field;
  // Requested for None as well, so that arrow keys keep arriving after a cell is pressed.
  if (cb_.requestKeyboardFocus) cb_.requestKeyboardFocus();
  redraw();
}

void PresetBrowserView::searchChanged() {
  // Called after key presses that may have moved just the caret; equal text means the list need
  // not be rebuilt.
  if (search_.text() == model_.search) return;
  model_.search = search_.text();
  model_.setScroll(0);
  rebuild();
}

bool PresetBrowserView::navigate(Key key) {
  // With the drawer open, Return saves and Escape closes the drawer, not the browser. The arrow
  // keys are refused here so the list does not move behind it.
  if (model_.drawerOpen) {
    if (key == Key::Return) {
      commitSave();
      return true;
    }
    if (key == Key::Escape) {
      closeDrawer();
      return true;
    }
    return false;
  }
  switch (key) {
    case Key::Escape:
      if (cb_.onCloseBrowser) cb_.onCloseBrowser();
      return true;
    case Key::Return:
      // The cursor can be outside the list, for instance when the filter leaves nothing. Return
      // then closes without loading.
      if (model_.cursor() >= 0 && model_.cursor() < model_.count()) {
        loadEntry(model_.cursor(), true);
      } else if (cb_.onCloseBrowser) {
        cb_.onCloseBrowser();
      }
      return true;
    case Key::Down:
      if (model_.count() == 0) return false;
      loadEntry(model_.downTarget(), false);
      return true;
    case Key::Up:
      if (model_.count() == 0) return false;
      loadEntry(model_.upTarget(), false);
      return true;
    default:
      return false;
  }
}

// True for c, x and v whenever a field has focus, even with nothing selected or no clipboard, so
// the chord is not handled a second time as a key. Other letters return false and go on to the
// field.
bool PresetBrowserView::clipboardChord(char32_t character) {
  platform::TextFieldModel* field = focusedField();
  if (!field) return false;
  platform::Clipboard* clipboard = cb_.clipboard ? cb_.clipboard() : nullptr;
  switch (character) {
    case U'c':
      if (clipboard && field->hasSelection()) clipboard->setText(field->selectedText());
      // Returns at once because copying changes no text; cut and paste go on to update the search
      // and redraw.
      return true;
    case U'x':
      if (clipboard && field->hasSelection()) clipboard->setText(field->cutSelection());
      break;
    case U'v':
      // Another program answers on the GUI thread: a short wait.
      if (clipboard) {
        if (auto pasted = clipboard->getText(std::chrono::milliseconds(150))) field->insert(*pasted);
      }
      break;
    default:
      return false;
  }
  if (field == &search_) searchChanged();
  redraw();
  return true;
}

bool PresetBrowserView::handleKey(const platform::KeyEvent& e) {
  if (!visible_ || !e.pressed) return false;
  if (e.key == Key::Character && (e.modifiers & platform::kModControl) != 0 && clipboardChord(e.character)) {
    return true;
  }
  if (e.key == Key::Tab) {
    if (model_.drawerOpen) {
      // Tab swaps Name and Notes; from any other focus it goes to Name.
      focusField(focus_ == BrowserField::Name ? BrowserField::Notes : BrowserField::Name);
    } else {
      focusField(BrowserField::Search);
    }
    return true;
  }
  if (e.key == Key::Return || e.key == Key::Escape || e.key == Key::Up || e.key == Key::Down) {
    if (navigate(e.key)) return true;
  }
  platform::TextFieldModel* field = focusedField();
  // Left and right audition neighbours unless a field has text to move through.
  if ((e.key == Key::Left || e.key == Key::Right) && !model_.drawerOpen && model_.count() > 0 &&
      (!field || field->text().empty())) {
    loadEntry(e.key == Key::Left ? model_.leftTarget() : model_.rightTarget(), false);
    return true;
  }
  // Returning false tells the caller that the key was not used here.
  if (!field || e.key == Key::Up || e.key == Key::Down) return false;
  const bool used = field->handleKey(e);
  if (field == &search_) searchChanged();
  if (used) redraw();
  return used;
}

void PresetBrowserView::handleText(const std::string& utf8) {
  if (!visible_) return;
  // Typing with no usable field starts a search, so the user need not click the search box first.
  if (!focusedField()) focusField(BrowserField::Search);
  platform::TextFieldModel* field = focusedField();
  if (!field) return;
  field->insert(utf8);
  if (field == &search_) searchChanged();
  redraw();
}

void PresetBrowserView::handleScroll(const platform::ScrollEvent& e) {
  if (!visible_) return;
  double dy = e.dy;
  if (e.precise) {
    // Smooth scrolling: one row per half row pitch of travel.
    scrollCarry_ += e.dy;
    // The carry decides the step and is then reset, so leftover travel is dropped and one event
    // moves at most one step.
    dy = 0.0;
    if (scrollCarry_ >= browser::kRowPitch / 2) dy = 1.0;
    if (scrollCarry_ <= -browser::kRowPitch / 2) dy = -1.0;
    if (dy != 0.0) scrollCarry_ = 0.0;
  }
  const int before = model_.scroll();
  // Positive travel moves the list up. Travel between -0.5 and 0.5 does nothing, and a larger
  // value still counts as one step: a dy of 3 calls scrollBy(-1) once.
  if (dy > 0.5) model_.scrollBy(-1);
  if (dy < -0.5) model_.scrollBy(1);
  if (model_.scroll() != before) redraw();
}

// ---- drawing

browser::BrowserPaintInputs PresetBrowserView::paintInputs() const {
  browser::BrowserPaintInputs in;
  in.model = &model_;
  in.searchField = &search_;
  in.nameField = &name_;
  in.notesField = &notes_;
  in.focus = focus_;
  in.status = status_;
  in.folderHint = folderHint_;
  in.userPresetCount = userCount_;
  in.mixLocked = instance_ && instance_->mixLock.load();
  return in;
}

void PresetBrowserView::paintPanel(platform::Canvas2D& canvas) const { browser::paintPresetBrowser(canvas, paintInputs()); }

// Whatever the chrome draws has to be part of this key, or the kept chrome would go stale.
// Category 2, tag 0, open drawer, save category 3 and 14 user presets give "2|0|1|3|14|" followed
// by the folder hint.
std::string PresetBrowserView::chromeKey() const {
  char head[96];
  std::snprintf(head, sizeof head, "%d|%d|%d|%d|%d|", model_.category, model_.tagIndex, model_.drawerOpen ? 1 : 0,
                model_.saveCategory, userCount_);
  return head + folderHint_;
}

std::string PresetBrowserView::drawnKey() const {
  // Model changes made from outside (tests, the pictures) count as well.
  char head[192];
  std::snprintf(head, sizeof head, "%llu|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d|%zu|%zu|%zu|",
                static_cast<unsigned long long>(revision_), model_.category, model_.tagIndex, model_.scroll(),
                model_.cursor(), model_.armed(), model_.active(), model_.count(), model_.rebuilds(),
                model_.drawerOpen ? 1 : 0, model_.saveCategory, static_cast<int>(focus_), userCount_,
                instance_ && instance_->mixLock.load() ? 1 : 0, static_cast<int>(status_.kind), search_.caret(),
                name_.caret(), notes_.caret());
  std::string key = head;
  for (const std::string* text : {&status_.text, &search_.text(), &name_.text(), &notes_.text()}) {
    key += *text;
    // The separator keeps neighbouring texts apart: without it "ab" and "c" would give the same
    // key as "a" and "bc".
    key += '\x1f';
  }
  return key;
}

// Keeps two pictures, one of the whole panel and one of the chrome, and redraws them when their
// keys change. A new state is drawn directly on its first frame, kept on its second, and simply
// copied from then on.
void PresetBrowserView::paint(platform::Canvas2D& canvas, double pixelScale) const {
  // Rounded up so that no part of the panel is cut off. The frame below is computed back from the
  // whole pixels so the image is not resampled: 101 units at scale 1.5 need 152 pixels, which is a
  // frame of 101.33 units.
  const platform::PixelSize pixels{static_cast<int>(std::ceil(browser::kPanelWidth * pixelScale)),
                                   static_cast<int>(std::ceil(browser::kPanelHeight * pixelScale))};
  if (!picture_ || picture_->pixelSize().width != pixels.width || picture_->pixelSize().height != pixels.height ||
      picture_->pixelScale() != pixelScale) {
    picture_ = platform::createOffscreenCanvas(pixels, pixelScale);
    // drawnKey() is not empty, so an empty key forces a fresh drawing into the new canvas.
    pictureKey_.clear();
  }
  const platform::Rect frame{layout::kBrowser.x, layout::kBrowser.y, pixels.width / pixelScale,
                             pixels.height / pixelScale};
  if (!picture_) {
    // No memory for the picture: draw straight into the frame.
    canvas.save();
    canvas.translate(frame.x, frame.y);
    paintPanel(canvas);
    canvas.restore();
    return;
  }
  std::string key = drawnKey();
  if (key != pictureKey_) {
    const browser::BrowserPaintInputs in = paintInputs();
    // The chrome changes only with filters and the drawer: kept as a picture of its own.
    std::string chrome = chromeKey();
    if (!chrome_ || chrome_->pixelSize().width != pixels.width || chrome_->pixelSize().height != pixels.height ||
        chrome_->pixelScale() != pixelScale) {
      chrome_ = platform::createOffscreenCanvas(pixels, pixelScale);
      // Makes the comparison below fail, so the new canvas is filled before it is used.
      chromeKey_.clear();
    }
    if (chrome_ && chrome != chromeKey_) {
      chrome_->clear({0, 0, 0, 0});
      browser::paintPresetBrowserChrome(*chrome_, in);
      chromeImage_ = chrome_->snapshot();
      chromeKey_ = std::move(chrome);
    }
    // A state seen for the first time (an audition step, a typed letter) is
    // drawn straight into the frame over the chrome; the whole picture is kept
    // once the same state is drawn again, for the frames that follow.
    if (key != seenKey_) {
      // Remembered without touching pictureKey_, so the next frame with the same state passes this
      // test and fills the kept picture.
      seenKey_ = key;
      canvas.save();
      canvas.translate(frame.x, frame.y);
      if (chrome_ && chromeImage_) {
        canvas.drawImage(*chromeImage_, {0, 0, frame.width, frame.height});
      } else {
        browser::paintPresetBrowserChrome(canvas, in);
      }
      browser::paintPresetBrowserContent(canvas, in);
      canvas.restore();
      return;
    }
    // The canvas still holds the previous state, and translucent parts would build up over it
    // without this.
    picture_->clear({0, 0, 0, 0});
    if (chrome_ && chromeImage_) {
      picture_->drawImage(*chromeImage_, {0, 0, pixels.width / pixelScale, pixels.height / pixelScale});
    } else {
      browser::paintPresetBrowserChrome(*picture_, in);
    }
    browser::paintPresetBrowserContent(*picture_, in);
    pictureKey_ = std::move(key);
    pictureImage_ = picture_->snapshot();
  }
  // Reached with an unchanged key, or right after the picture was refilled.
  if (pictureImage_) canvas.drawImage(*pictureImage_, frame);
}

}  // namespace varnholt::ui
