/*
 * Reads, edits and formats parameter values through the host callbacks, coping with callbacks that
 * are not set.
 */
#include "ui/editor/param_edit.h"

#include "plugin/parameter_table.h"

namespace varnholt::ui {

double currentPlain(const EditorHostCallbacks& cb, unsigned id) {
  if (cb.getPlainParam) return cb.getPlainParam(id);
  // The table is indexed directly below, so an id past its end yields 0 instead.
  if (id >= plugin::kNumParameters) return 0.0;
  return plugin::getParameterMetadata()[id].defaultValue;
}

double currentNormalized(const EditorHostCallbacks& cb, unsigned id) {
  if (!cb.getPlainParam) return 0.0;
  return plugin::plainToNormalized(id, cb.getPlainParam(id));
}

void editParam(const EditorHostCallbacks& cb, unsigned id, double plain) {
  if (cb.beginEdit) cb.beginEdit(id);
  if (cb.setPlainParam) cb.setPlainParam(id, plain);
  if (cb.endEdit) cb.endEdit(id);
}

void toggleParam(const EditorHostCallbacks& cb, unsigned id) {
  // Without a reader the default stands in for the current value, so a default of 1 toggles to 0.
  editParam(cb, id, currentPlain(cb, id) >= 0.5 ? 0.0 : 1.0);
}

std::string valueText(unsigned id, double plain) {
  char buffer[64];
  plugin::formatPlainValueText(id, plain, buffer, sizeof buffer);
  return buffer;
}

}  // namespace varnholt::ui
