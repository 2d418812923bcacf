/*
 * Forwards each call to the owned root view and gives a neutral answer when there is none: window
 * id 0, the design size, scale 1 or false. The raw pointer from create() belongs to the caller and
 * must go back through destroy(). Both ways of leaving a parent release the pointer lock first,
 * while the view is still attached.
 */
#include "ui/editor/varnholt_editor.h"

#include <cmath>
#include <new>

#include "presets/atomic_file.h"
#include "ui/editor/editor_size.h"
#include "ui/editor/root_view.h"
#include "ui/platform/offscreen_canvas.h"

namespace varnholt::ui {

VarnholtEditor* VarnholtEditor::create(const EditorHostCallbacks& callbacks, float initialScale) {
  auto* editor = new (std::nothrow) VarnholtEditor;
  if (editor == nullptr) return nullptr;
  // The view is built here rather than in the constructor, which is why the other methods test
  // root_ before using it.
  editor->root_ = std::make_unique<RootView>(callbacks, initialScale);
  return editor;
}

void VarnholtEditor::destroy(VarnholtEditor* editor) {
  if (editor == nullptr) return;
  if (editor->root_) {
    editor->root_->releasePointerLockIfNeeded();
    editor->root_->detachFromParent();
  }
  delete editor;
}

std::uintptr_t VarnholtEditor::nativeWindow() const { return root_ ? root_->nativeWindow() : 0; }

bool VarnholtEditor::attachToParentWindow(platform::RunLoop& loop, std::uintptr_t parent) {
  if (!root_ || parent == 0) return false;
  return root_->attachToParent(loop, parent);
}

void VarnholtEditor::detachFromParent() {
  if (!root_) return;
  root_->releasePointerLockIfNeeded();
  root_->detachFromParent();
}

void VarnholtEditor::setLogicalSize(int width, int height) {
  if (root_) root_->applyLogicalSize(width, height, false);
}

void VarnholtEditor::getLogicalSize(int& width, int& height) const {
  // Both outputs are written on either path, so callers may pass uninitialised ints.
  if (!root_) {
    width = kDesignWidth;
    height = kDesignHeight;
    return;
  }
  width = root_->frameWidth();
  height = root_->frameHeight();
}

float VarnholtEditor::currentScale() const { return root_ ? root_->uiScale() : 1.0f; }

void VarnholtEditor::requestRedraw() {
  if (root_) root_->requestRedraw();
}

bool VarnholtEditor::renderOffscreenPng(const std::string& path) {
  return root_ && root_->exportOffscreenRetinaPng(path);
}

void VarnholtEditor::drawLiveSnapshotInFlippedContext(platform::Canvas2D* context) {
  // A null context is tolerated and draws nothing.
  if (root_ && context) root_->drawLiveComposite(*context);
}

}  // namespace varnholt::ui
