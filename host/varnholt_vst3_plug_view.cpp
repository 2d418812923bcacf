/*
 * Connects the plug-in's editor to the host's window, run loop and parameter handler. The host
 * sets the frame first, since attached gets the run loop from it, then builds the editor with
 * callbacks that change the instance and report to the host. Sizes from either side go through
 * width_ and height_, which hold the last agreed size. Teardown has a fixed order: editor, run
 * loop, then the component reference, because callbacks and the latency timer use the component
 * through plain pointers.
 */
#include "host/varnholt_vst3_plug_view.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/varnholt_vst3.h"
#include "host/varnholt_vst3_ids.h"
#include "plugin/parameter_table.h"
#include "ui/editor/editor_size.h"
#include "ui/editor/varnholt_editor.h"

using namespace Steinberg;

namespace varnholt::host {

namespace {

constexpr Vst::ParamID kZeroLatencyId = plugin::kParamZeroLatency;
// While the editor is open, a latency change made on the audio thread is noticed within about this
// time.
constexpr unsigned kLatencyPollMs = 50;

// Turns a rectangle into a scale and back into a size, so the result follows the editor's own size
// rule. The constructor, onSize and checkSizeConstraint share it and so agree with each other.
ui::DesignSize fittedSize(double width, double height) {
  return ui::designSizeAt(ui::fitScaleToSize(width, height));
}

}  // namespace

VarnholtVst3PlugView::VarnholtVst3PlugView(VarnholtVst3Component* component) : component_(component) {
  // Keeps the component alive for as long as the view exists, even if the host releases its own
  // reference first.
  if (component_) component_->addRef();
  const float scale = component_ ? component_->instance().getUiScale() : 1.0f;
  const ui::DesignSize first = ui::designSizeAt(scale);
  const ui::DesignSize size = fittedSize(first.width, first.height);
  width_ = size.width;
  height_ = size.height;
}

VarnholtVst3PlugView::~VarnholtVst3PlugView() {
  // Must come before the release: the editor's callbacks and the run loop's timer still point at
  // the component.
  destroyEditor();
  if (component_) component_->release();
}

void VarnholtVst3PlugView::destroyEditor() {
  ui::VarnholtEditor* editor = editor_;
  // Cleared before the editor is destroyed, so a callback arriving during teardown finds no editor
  // to resize.
  editor_ = nullptr;
  ui::VarnholtEditor::destroy(editor);
  // The editor's window has unregistered its handlers; now the loop may go.
  runLoop_.reset();
}

// ---- FUnknown

tresult PLUGIN_API VarnholtVst3PlugView::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugView::iid)) {
    addRef();
    *obj = static_cast<IPlugView*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 PLUGIN_API VarnholtVst3PlugView::addRef() { return ++refCount_; }

uint32 PLUGIN_API VarnholtVst3PlugView::release() {
  // Kept in a local because the member is gone after delete. The private destructor leaves this as
  // the way a view ends.
  const uint32 left = --refCount_;
  if (left == 0) delete this;
  return left;
}

// ---- IPlugView

tresult PLUGIN_API VarnholtVst3PlugView::isPlatformTypeSupported(FIDString type) {
  return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VarnholtVst3PlugView::attached(void* parent, FIDString type) {
  if (parent == nullptr || type == nullptr || std::strcmp(type, kPlatformTypeX11EmbedWindowID) != 0) {
    return kInvalidArgument;
  }
  if (component_ == nullptr) return kInvalidArgument;
  // A second attach without removed in between replaces the old editor and its run loop instead of
  // leaking them.
  destroyEditor();
  // No thread of ours may touch X: without the host's run loop there is no editor.
  Linux::IRunLoop* hostLoop = Vst3HostRunLoop::queryHostRunLoop(frame_);
  if (hostLoop == nullptr) return kResultFalse;
  runLoop_.reset(new (std::nothrow) Vst3HostRunLoop(hostLoop));
  // Gives back the reference obtained by the query, before the null check, so it is also dropped
  // when the allocation failed.
  hostLoop->release();
  if (!runLoop_) return kOutOfMemory;

  const ui::EditorHostCallbacks callbacks = makeEditorCallbacks();
  const float scale = component_->instance().getUiScale();
  try {
    editor_ = ui::VarnholtEditor::create(callbacks, scale);
  } catch (const std::bad_alloc&) {
    editor_ = nullptr;
  }
  if (editor_ == nullptr) {
    runLoop_.reset();
    return kOutOfMemory;
  }
  // The size the editor really took replaces the one worked out in the constructor, so getSize
  // reports the true one from here on.
  editor_->getLogicalSize(width_, height_);
  // While the editor is open its run loop also delivers latency changes made
  // on the audio thread.
  VarnholtVst3Component* component = component_;
  // Captures the component rather than the view; the view's reference outlasts runLoop_, so the
  // pointer stays valid while the timer can fire.
  runLoop_->addTimer(kLatencyPollMs, [component] { component->noteLatencyMaybeChanged(); });
  if (!editor_->attachToParentWindow(*runLoop_, reinterpret_cast<std::uintptr_t>(parent))) {
    // Also drops the run loop with its timer, leaving the view ready for another attempt.
    destroyEditor();
    return kResultFalse;
  }
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3PlugView::removed() {
  destroyEditor();
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3PlugView::getSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  *size = ViewRect(0, 0, width_, height_);
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3PlugView::onSize(ViewRect* newSize) {
  if (newSize == nullptr) return kInvalidArgument;
  // The host has already decided, so the frame is not asked again; the view just fits its editor
  // inside the new rectangle.
  const ui::DesignSize size = fittedSize(newSize->getWidth(), newSize->getHeight());
  width_ = size.width;
  height_ = size.height;
  // The child window takes the fitted size, whatever the parent's size is.
  if (editor_) editor_->setLogicalSize(width_, height_);
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3PlugView::setFrame(IPlugFrame* frame) {
  // A null frame is allowed: requestHostResize then only records the size, and attached finds no
  // run loop.
  frame_ = frame;
  return kResultOk;
}

tresult PLUGIN_API VarnholtVst3PlugView::checkSizeConstraint(ViewRect* rect) {
  if (rect == nullptr) return kInvalidArgument;
  const ui::DesignSize size = fittedSize(rect->getWidth(), rect->getHeight());
  // The top left corner stays put; only the right and bottom edges move to the fitted size.
  rect->right = rect->left + size.width;
  rect->bottom = rect->top + size.height;
  return kResultOk;
}

// ---- callbacks

void VarnholtVst3PlugView::restartIfLatencyChanged() {
  if (component_) component_->noteLatencyMaybeChanged();
}

void VarnholtVst3PlugView::requestHostResize(int width, int height) {
  // resizeView may call onSize before it returns, and resizing the editor there can lead back
  // here. The flag ends that loop.
  if (resizing_) return;
  resizing_ = true;
  if (frame_ == nullptr) {
    width_ = width;
    height_ = height;
  } else {
    ViewRect rect(0, 0, width, height);
    // The new size is stored only once the host agrees. Until then width_ and height_ hold the old
    // one, which is what the editor is put back to on refusal.
    if (frame_->resizeView(this, &rect) == kResultTrue) {
      width_ = width;
      height_ = height;
    } else if (editor_) {
      // The host kept its size: so does the editor.
      editor_->setLogicalSize(width_, height_);
    }
  }
  resizing_ = false;
}

// Needs a non-null component, which attached checks first. Some of the callbacks capture this, so
// the editor holding them must not outlive the view; destroyEditor in the destructor sees to that.
ui::EditorHostCallbacks VarnholtVst3PlugView::makeEditorCallbacks() {
  plugin::VarnholtPluginInstance& instance = component_->instance();
  ui::EditorHostCallbacks cb = ui::makeDefaultCallbacks(instance);
  VarnholtVst3Component* component = component_;
  cb.beginEdit = [component](unsigned id) {
    // Taken once at the start of a gesture, so a drag with many setPlainParam calls is undone in
    // one step.
    component->instance().pushUndoSnapshot();
    if (auto* handler = component->componentHandler()) handler->beginEdit(id);
  };
  cb.setPlainParam = [this, component](unsigned id, double plain) {
    // Ids beyond the table would reach the program parameter: ignored.
    if (id >= plugin::kNumParameters) return;
    const double normalized = plugin::plainToNormalized(id, plain);
    // The instance is changed even without a handler; with one, the host hears of the value only
    // after it is in place.
    component->setParamNormalized(id, normalized);
    if (auto* handler = component->componentHandler()) {
      handler->performEdit(id, normalized);
      if (id == kZeroLatencyId) restartIfLatencyChanged();
    }
  };
  cb.endEdit = [component](unsigned id) {
    if (auto* handler = component->componentHandler()) handler->endEdit(id);
  };
  // Every whole-record load (undo, redo, A/B, user presets, drops, paste,
  // revert) ends here, so a changed latency reaches the host exactly once.
  cb.syncAllParamsToHost = [this, component] {
    component->syncAllParamsToHost();
    restartIfLatencyChanged();
  };
  cb.loadPreset = [this, component](int index) {
    component->instance().loadPreset(index, true);
    // Read back after the load instead of trusting index, so the program parameter follows
    // whatever program is now active. With 36 active, 36 / 71 rounds to 36 again, and
    // applyProgramChange stores the value without loading a second time.
    const int active = std::clamp<int>(component->instance().activeFactoryPreset.load(), 0, kLastProgram);
    component->setParamNormalized(kProgramChangeId, static_cast<double>(active) / kLastProgram);
    component->syncAllParamsToHost();
    restartIfLatencyChanged();
  };
  cb.requestHostResize = [this](int width, int height, float) { requestHostResize(width, height); };
  return cb;
}

}  // namespace varnholt::host
