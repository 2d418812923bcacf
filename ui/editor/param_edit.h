// Parameter edits made by the editor's controls: each is one host gesture
// (begin, value, end) on the callbacks record, so the host records a clean
// touch and the instance one undo step. Empty slots are skipped.
// Threads: the editor's (host GUI) thread.
#pragma once

#include <string>

#include "ui/editor/editor_host_callbacks.h"

namespace varnholt::ui {

// The current plain value: the host's, or the parameter's default without a reader.
double currentPlain(const EditorHostCallbacks& cb, unsigned id);
double currentNormalized(const EditorHostCallbacks& cb, unsigned id);

// beginEdit, setPlainParam, endEdit.
void editParam(const EditorHostCallbacks& cb, unsigned id, double plain);
// Edits a switch to 0 when it is at least 0.5, else to 1.
void toggleParam(const EditorHostCallbacks& cb, unsigned id);

// The value as the knob shows it, at most 63 bytes.
std::string valueText(unsigned id, double plain);

}  // namespace varnholt::ui
