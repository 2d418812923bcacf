/*
 * Splits the category text of a user preset into a group and a note by trimming views of the
 * input, which become strings only on return.
 */
#include "presets/user_preset_category.h"

namespace varnholt::plugin {
namespace {

bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

UserPresetCategoryParts parseUserPresetCategory(std::string_view category) {
    const size_t bar = category.find('|');
    // With a bar present an empty side stays empty: "| airy" gives an empty group and the note
    // "airy".
    if (bar != std::string_view::npos) {
        std::string_view group = category.substr(0, bar);
        std::string_view note = category.substr(bar + 1);
        while (!group.empty() && isSpace(group.back())) group.remove_suffix(1);
        while (!note.empty() && isSpace(note.front())) note.remove_prefix(1);
        return {std::string(group), std::string(note)};
    }
    if (!category.empty()) return {std::string(category), kUserPresetDefaultNote};
    return {"User", std::string()};
}

}  // namespace varnholt::plugin
