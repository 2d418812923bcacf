/*
 * Keeps the filtered preset list and maps between entry indices and a two-column grid filled row
 * by row, so entry / 2 is the row and entry % 2 the column. The public filter fields take effect
 * in the list only when rebuild runs; it then brings the cursor and scroll back into range for the
 * new entries. Scrolling counts rows, not entries.
 */
#include "ui/editor/browser_list_model.h"

#include <algorithm>

namespace varnholt::ui::browser {

int tabColumnAt(double x) noexcept {
  for (int i = 0; i < kTabCount; ++i) {
    const double left = 20.0 + kTabPitch * i;
    // Both edges count as inside: x = 115 is column 0, while 117 falls in the gap before column 1
    // at 118.5.
    if (x >= left && x <= left + kTabWidth) return i;
  }
  return -1;
}

int largestScrollOffset(int count, bool drawerOpen) noexcept {
  // Rounds up so an odd last entry gets its own row: 25 entries make 13 rows, so the offset
  // reaches 2 with 11 visible.
  const int rows = (std::max(count, 0) + 1) / 2;
  return std::max(0, rows - (drawerOpen ? kVisibleRowsDrawer : kVisibleRows));
}

void BrowserListModel::rebuild(const plugin::VarnholtPluginInstance* instance) {
  ++rebuilds_;
  // The armed index refers to the old list and could point at another preset in the new one.
  armed_ = -1;
  const auto tag = plugin::kBrowserTags[static_cast<std::size_t>(std::clamp(tagIndex, 0, kTabCount - 1))];
  entries_ = plugin::buildUnifiedFilteredPresetList(instance, category, tag, search);
  active_ = plugin::findActiveUnifiedPresetIndex(entries_, instance, activePreset);
  const int n = count();
  if (active_ >= 0) {
    cursor_ = active_;
  } else if (n == 0) {
    cursor_ = -1;
  } else if (cursor_ < 0) {
    cursor_ = 0;
  } else {
    cursor_ = std::min(cursor_, n - 1);
  }
  // Re-clamps the old offset, since the new list may be shorter or the drawer may have changed the
  // visible rows.
  setScroll(scroll_);
}

void BrowserListModel::refreshActive(const plugin::VarnholtPluginInstance* instance) {
  active_ = plugin::findActiveUnifiedPresetIndex(entries_, instance, activePreset);
}

void BrowserListModel::setScroll(int rows) { scroll_ = std::clamp(rows, 0, largestOffset()); }

void BrowserListModel::ensureCursorVisible() {
  if (cursor_ < 0) return;
  const int row = cursor_ / 2;
  if (row < scroll_) scroll_ = row;
  if (row >= scroll_ + visibleRows()) scroll_ = row - visibleRows() + 1;
}

platform::Rect BrowserListModel::cellRect(int entry) const {
  const int row = entry / 2 - scroll_;
  // With the drawer closed and scroll 1, entry 5 lands in row 1, column 1: x = 464, y = 118 + 38 =
  // 156.
  return {kColumnX[static_cast<std::size_t>(entry % 2)], firstRowY() + kRowPitch * row, kCellWidth, kCellHeight};
}

int BrowserListModel::entryAt(platform::Point p) const {
  for (int r = 0; r < visibleRows(); ++r) {
    const double top = firstRowY() + kRowPitch * r;
    if (p.y < top || p.y > top + kCellHeight) continue;
    const int left = (scroll_ + r) * 2;
    if (left < count() && p.x >= kColumnX[0] && p.x <= kColumnX[0] + kCellWidth) return left;
    if (left + 1 < count() && p.x >= kColumnX[1] && p.x <= kColumnX[1] + kCellWidth) return left + 1;
    return -1;
  }
  return -1;
}

int BrowserListModel::downTarget() const {
  if (count() == 0) return -1;
  return std::min(std::max(cursor_, 0) + 2, count() - 1);
}

int BrowserListModel::upTarget() const {
  if (count() == 0) return -1;
  // Entries 0 to 2 all go to 0; entry 3 goes to 1, staying in its column.
  return cursor_ < 3 ? 0 : cursor_ - 2;
}

int BrowserListModel::leftTarget() const { return count() == 0 ? -1 : std::max(cursor_ - 1, 0); }

int BrowserListModel::rightTarget() const { return count() == 0 ? -1 : std::min(cursor_ + 1, count() - 1); }

}  // namespace varnholt::ui::browser
