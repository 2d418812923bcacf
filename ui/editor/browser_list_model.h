// The preset browser's list state: filters, the filtered entries, scrolling,
// the keyboard cursor, the armed delete and the grid geometry the painter and
// the hit tests share. No drawing, no input; all positions are panel units.
// Threads: the editor's (host GUI) thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "presets/unified_preset_list.h"
#include "ui/platform/geometry.h"

namespace varnholt::plugin {
class VarnholtPluginInstance;
}

namespace varnholt::ui::browser {

inline constexpr double kPanelWidth = 920.0;
inline constexpr double kPanelHeight = 624.0;
inline constexpr double kCellWidth = 436.0;
inline constexpr double kCellHeight = 34.0;
inline constexpr std::array<double, 2> kColumnX{20.0, 464.0};
inline constexpr double kRowPitch = 38.0;
inline constexpr double kFirstRowY = 118.0;
inline constexpr double kFirstRowYDrawer = 252.0;
inline constexpr int kVisibleRows = 11;
inline constexpr int kVisibleRowsDrawer = 7;

// Category tabs and tag chips share nine columns.
inline constexpr int kTabCount = 9;
inline constexpr double kTabPitch = 98.5;
inline constexpr double kTabWidth = 95.0;
inline constexpr std::array<int32_t, kTabCount> kCatMap{-1, -2, 0, 1, 2, 3, 4, 5, 6};
inline constexpr std::array<const char*, 8> kCatTabs{"All",    "★ Favorites", "Vocals",    "Drums",
                                                     "Synths", "Guitars",     "Cinematic", "Mix Bus"};
inline constexpr std::array<const char*, kTabCount> kBrowserTagLabels{
    "All Tags", "#Plate", "#Spring", "#Analog-Drive", "#Shimmer", "#Modulated", "#Ducking", "#Chaos", "#Zero-Latency"};

// The tab or chip column under x, -1 between or beside them.
int tabColumnAt(double x) noexcept;

// max(0, (count + 1) div 2 - visible rows).
int largestScrollOffset(int count, bool drawerOpen) noexcept;

class BrowserListModel {
 public:
  int32_t category = -1;  // -1 all, -2 favourites, 0..5 factory groups, 6 user
  int tagIndex = 0;       // 0..8
  std::string search;
  bool drawerOpen = false;
  int saveCategory = 0;   // 0..6
  int activePreset = 0;   // factory index the root view reported

  const std::vector<plugin::UnifiedPresetBrowserEntry>& entries() const { return entries_; }
  int count() const { return static_cast<int>(entries_.size()); }
  int scroll() const { return scroll_; }
  int cursor() const { return cursor_; }
  int armed() const { return armed_; }
  int active() const { return active_; }
  int rebuilds() const { return rebuilds_; }

  // Builds the list with the current filters (reads the presets folder):
  // disarms, finds the active entry, keeps the cursor in range, clamps scrolling.
  void rebuild(const plugin::VarnholtPluginInstance* instance);
  // Finds the active entry again after a load, without reading the folder.
  void refreshActive(const plugin::VarnholtPluginInstance* instance);
  void setScroll(int rows);
  void scrollBy(int rows) { setScroll(scroll_ + rows); }
  void setCursor(int entry) { cursor_ = entry; }
  void arm(int entry) { armed_ = entry; }
  void disarm() { armed_ = -1; }
  // Scrolls so the cursor's row is visible.
  void ensureCursorVisible();

  int visibleRows() const { return drawerOpen ? kVisibleRowsDrawer : kVisibleRows; }
  double firstRowY() const { return drawerOpen ? kFirstRowYDrawer : kFirstRowY; }
  int largestOffset() const { return largestScrollOffset(count(), drawerOpen); }
  // The cell of an entry at the current scroll (may lie outside the grid).
  platform::Rect cellRect(int entry) const;
  // The visible entry whose cell holds p, -1 for none.
  int entryAt(platform::Point p) const;

  // Keyboard targets; -1 when the list is empty.
  int downTarget() const;
  int upTarget() const;
  int leftTarget() const;
  int rightTarget() const;

 private:
  std::vector<plugin::UnifiedPresetBrowserEntry> entries_;
  int scroll_ = 0;
  int cursor_ = 0;
  int armed_ = -1;
  int active_ = -1;
  int rebuilds_ = 0;
};

}  // namespace varnholt::ui::browser
