// The editor window's content: a fixed 1080 x 720 design scaled by one factor,
// its child components (GPU canvas, overlay, preset browser, typed-value
// field) drawn as layers of one window, sizing and zoom, press routing with
// capture, the end of drags, file drops and the manual.
// Threads: everything on the editor's (host GUI) thread; the window's run loop
// calls back on that thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/editor/canvas_gestures.h"
#include "ui/editor/canvas_view.h"
#include "ui/editor/chassis_inputs.h"
#include "ui/editor/chassis_painter.h"
#include "ui/editor/gpu/canvas_visual.h"
#include "ui/editor/editor_host_callbacks.h"
#include "ui/editor/hud_overlay_view.h"
#include "ui/editor/inline_value_editor.h"
#include "ui/editor/preset_browser_view.h"
#include "ui/editor/scroll_edit_group.h"
#include "ui/platform/canvas2d.h"
#include "ui/platform/offscreen_canvas.h"
#include "ui/platform/run_loop.h"
#include "ui/platform/window.h"

namespace varnholt::ui {

// The component that takes a press, top of the stack first.
enum class PressTarget : std::uint8_t { None, ValueField, Browser, Overlay, Canvas, Root };

class RootView {
 public:
  // Copies the callbacks; the scale is repaired (non-finite 1, 0.75..2.0).
  RootView(const EditorHostCallbacks& callbacks, float initialScale);
  ~RootView();
  RootView(const RootView&) = delete;
  RootView& operator=(const RootView&) = delete;

  // ---- window membership --------------------------------------------------
  // Opens the window as a child of `parent` (an X11 window id) at (0, 0),
  // serviced by `loop`, which must outlive the attachment. False when no
  // window could be opened.
  bool attachToParent(platform::RunLoop& loop, std::uintptr_t parent);
  // Ends any drag and closes the window; the view keeps its state.
  void detachFromParent();
  bool attached() const { return window_ != nullptr; }
  std::uintptr_t nativeWindow() const;
  platform::Window* window() { return window_.get(); }

  // ---- size -------------------------------------------------------------------
  // Fits the scale to the size (average of both axes, 0.75..2.0), tells the
  // instance, resizes the view to the fitted size and, with notifyHost, asks
  // the host for that size.
  void applyLogicalSize(int width, int height, bool notifyHost);
  void updateSubviewFrames();
  // The view's size in host pixels (the design size times the scale, rounded).
  int frameWidth() const { return frameWidth_; }
  int frameHeight() const { return frameHeight_; }
  float uiScale() const { return uiScale_; }

  // ---- user size changes --------------------------------------------------
  void onSelectZoomScale(float scale);
  void resetZoomFromPill();  // right click on the zoom pill
  void handlePinch(double magnification);
  // Corner drag in window pixels (y grows downwards).
  void beginCornerResize(platform::Point pixel);
  void continueCornerResize(platform::Point pixel);
  bool resizingCorner() const { return resizingCorner_; }

  // ---- overlay and browser requests ----------------------------------------
  void onToggleHints();
  void onSelectLanguage(int language);
  void onResetAutoLanguage();
  void onOpenManual();
  void onSelectPreset(int index, bool closeAfter);
  void onLoadUserPreset(const std::string& path, bool closeAfter);
  void onSyncHostAll();
  void onCloseBrowser();
  void showBrowser(bool withSaveDrawer);

  // ---- input -------------------------------------------------------------------
  // Pointer events in logical design units, as the window delivers them.
  void handlePointer(const platform::PointerEvent& e);
  void handleFocus(bool focused);
  void handlePointerLockLost();
  // The component a press at `p` goes to, given what is showing.
  PressTarget pressTargetAt(platform::Point p) const;
  PressTarget capturedTarget() const { return captured_; }
  // Tank picture gestures forwarded by the canvas.
  void handleCanvasMouse(const platform::PointerEvent& e, int phase);

  // Knob drag lifecycle.
  void beginKnobDragForIdx(int knobIndex, bool fineTune);
  void endActiveDrag();
  void releasePointerLockIfNeeded();
  int activeKnobIdx() const { return activeKnobIdx_; }
  bool pointerLocked() const { return pointerLocked_; }

  // Typed-value field: shown over a knob's value box.
  void showInlineValueEditor(int knobIndex, platform::Rect frame);
  void commitInlineNumericEntry();
  bool inlineValueEditorVisible() const { return inlineEditorVisible_; }

  // ---- control interaction ----------------------------------------------------
  // Knob drags: motion in logical units, positive downwards (locked motion
  // or the difference of two drag positions). A right drag is always fine.
  void handleKnobDragEvent(double dyLogical, bool forceFine, std::uint32_t modifiers);
  void handleLockedMotion(const platform::LockedMotionEvent& e);
  void handleScroll(const platform::ScrollEvent& e);
  void handleKey(const platform::KeyEvent& e);
  void handleText(const std::string& utf8);
  // Typed entry for knob 0..18 over its value box, all text selected.
  void openInlineEditorForKnob(int knobIndex);
  void cancelInlineValueEditor();
  const InlineValueEditor& inlineValueEditor() const { return valueEditor_; }
  // Edits a parameter as one host gesture and redraws.
  void setToggleOrEnumParam(unsigned id, double plain);
  void setHoverHelpText(std::string text) { hoverHelpText_ = std::move(text); }
  int hoveredKnobIdx() const { return hoveredKnobIdx_; }
  int canvasGesture() const { return canvasGesture_; }
  // The clock of scroll grouping (media time unless a test sets one).
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
  const ScrollEditGroup& scrollEditGroup() const { return scrollGroup_; }

  // ---- file drops ---------------------------------------------------------------
  bool fileDragEntered(platform::Point p);
  void fileDragLeft();
  bool fileDropped(const std::vector<std::string>& paths);
  bool isFileDragOver() const { return isFileDragOver_; }

  // ---- drawing -------------------------------------------------------------------
  // The one paint entry of the root layer, in design units; `pixelScale` is
  // the canvas's device pixels per unit (the window's scale when omitted).
  void paint(platform::Canvas2D& canvas);
  void paint(platform::Canvas2D& canvas, double pixelScale);
  // Everything the chassis drawing reads, gathered now.
  editor::ChassisInputs chassisInputs() const;
  // The picture at 2160 x 1440 whatever the zoom, written as PNG (replaced
  // atomically). False for an empty path or when writing fails.
  bool exportOffscreenRetinaPng(const std::string& path);
  // The chassis with a fresh panel frame into a caller's canvas (design
  // units, y down) at the view's scale. Synchronous: the panel renders on a
  // thread of its own and this waits for it.
  void drawLiveComposite(platform::Canvas2D& canvas);
  // Fixes the animation time (seconds since creation) of the export's panel
  // frame, so that equal state gives an equal picture; empty: the clock's.
  void setExportAnimationTime(std::optional<double> seconds) { exportAnimationTime_ = seconds; }
  // Marks the whole view for drawing on the next turn.
  void requestRedraw();
  // One tick of the frame timer: asks for a redraw only when something drawn changed.
  void frameTick();
  // Draws and presents one frame. False when nothing could be presented.
  bool renderFrame();
  std::uint64_t framesPresented() const { return framesPresented_; }

  // ---- state the children and tests read -----------------------------------
  const std::string& hoverHelpText() const { return hoverHelpText_; }
  ToolbarMenu openMenu() const;
  void setOpenMenu(ToolbarMenu menu);
  CanvasView& canvasView() { return canvas_; }
  // The panel's renderer, telemetry copy and holds; null before the first attach.
  gpu::CanvasVisual* canvasVisual() { return canvasVisual_.get(); }
  HudOverlayView& hudOverlayView() { return overlay_; }
  PresetBrowserView& presetBrowserView() { return browser_; }
  const EditorHostCallbacks& callbacks() const { return cb_; }

 private:
  void setupSubviews();
  void refreshHudOverlay();
  // Interaction rules, in the files of their concern.
  void toolbarPress(const platform::PointerEvent& e);
  void toolbarRightPress(platform::Point p);
  bool controlPress(platform::Point p);
  void knobPress(const platform::PointerEvent& e);
  void hoverMove(platform::Point p);
  void refreshHoverCard();
  void updatePointerShape(platform::Point p);
  void toggleHintsFromPill();
  dsp::MetalVisualTelemetry lastTelemetry() const;
  double now() const { return clock_ ? clock_() : 0.0; }
  void rootMouseDown(const platform::PointerEvent& e);
  void rootRightMouseDown(const platform::PointerEvent& e);
  void rootMouseDrag(const platform::PointerEvent& e);
  void rootMouseUp(const platform::PointerEvent& e);
  void deliverToTarget(PressTarget target, const platform::PointerEvent& e);
  platform::Point toWindowPixels(platform::Point logical) const;
  void openManualPage();
  void setReadyHint();
  // Hands the keyboard back to the host once neither the typed-value field
  // nor the open browser takes keys.
  void releaseKeyboardUnlessEditing();
  void hideBrowser();

  struct DrawnState {
    std::array<double, 30> params{};
    std::uint64_t revision = 0;
    std::uint64_t canvasGeneration = 0;
    std::string chassisKey;  // everything else the chassis drawing reads
    bool operator==(const DrawnState&) const = default;
  };
  DrawnState gatherDrawnState() const;

  EditorHostCallbacks cb_;
  float uiScale_ = 1.0f;
  int frameWidth_ = 1080;
  int frameHeight_ = 720;

  CanvasView canvas_;
  HudOverlayView overlay_;
  PresetBrowserView browser_;
  bool inlineEditorVisible_ = false;
  platform::Rect inlineEditorFrame_{0, 0, 74, 22};

  int editingKnobIdx_ = -1;
  int hoveredKnobIdx_ = -1;
  bool zoomMenuOpen_ = false;
  bool helpMenuOpen_ = false;
  bool langMenuOpen_ = false;
  bool hasHoverPoint_ = false;
  float hoverLX_ = 0.0f;
  float hoverLY_ = 0.0f;
  bool isFileDragOver_ = false;
  std::string hoverHelpText_;
  double startTime_ = 0.0;

  int activeKnobIdx_ = -1;
  bool activeFineTune_ = false;
  bool pointerLocked_ = false;
  double accumDragPixelsUp_ = 0.0;
  double dragStartNorm_ = 0.0;

  bool resizingCorner_ = false;
  platform::Point resizeStartScreenPt_;
  int resizeStartW_ = 0;
  int resizeStartH_ = 0;

  int canvasGesture_ = 0;
  unsigned activeScrollParamId_ = ~0u;
  double lastScrollUndoTime_ = 0.0;
  bool isOffscreenShowcase_ = false;

  InlineValueEditor valueEditor_;
  ScrollEditGroup scrollGroup_{cb_};
  CanvasGestures canvasGestures_;
  std::function<double()> clock_;
  // Unlocked knob drags: the previous drag position.
  bool haveLastDragY_ = false;
  double lastDragY_ = 0.0;
  std::unique_ptr<platform::OffscreenCanvas> overlayLayer_;

  // Press capture: the target of a press gets its drags and its release.
  PressTarget captured_ = PressTarget::None;
  platform::MouseButton captureButton_ = platform::MouseButton::NoButton;

  // Window membership and frames.
  platform::RunLoop* loop_ = nullptr;
  std::unique_ptr<platform::Window> window_;
  platform::RunLoop::HandlerId frameTimer_ = platform::RunLoop::kInvalidHandler;
  std::unique_ptr<platform::OffscreenCanvas> rootLayer_;
  editor::ChassisPainter painter_;
  // Made at the first attach (its worker compiles the shader), kept for the view's life.
  std::unique_ptr<gpu::CanvasVisual> canvasVisual_;
  std::optional<double> exportAnimationTime_;
  gpu::GPUUniformsV1CPU offscreenPanelUniforms(double nowSeconds, bool showcase);
  std::uint64_t revision_ = 0;
  DrawnState lastDrawn_;
  bool drawnOnce_ = false;
  std::uint64_t framesPresented_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace varnholt::ui
