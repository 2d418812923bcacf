/*
 * Connects the editor window to the plug-in: pointer, drop and menu actions become parameter
 * edits, preset loads and size changes, and the resulting state is drawn into frames.
 * attachToParent installs the window callbacks and a timer. A press picks one target, which keeps
 * that gesture until its button is released. State changes bump a revision through requestRedraw,
 * and the timer compares the gathered state with what was drawn last before asking for another
 * frame. renderFrame then hands the window a 2-D layer, the canvas image and, when needed, a layer
 * for menus and cards. Layout stays in design units while uiScale_ turns them into pixels, and
 * detachFromParent ends open gestures before the window goes.
 */
#include "ui/editor/root_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <time.h>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "i18n/ui_lang.h"
#include "i18n/ui_prefs.h"
#include "i18n/user_manual.h"
#include "plugin/parameter_table.h"
#include "plugin/varnholt_plugin_instance.h"
#include "presets/user_preset_file_format.h"
#include "presets/user_presets.h"
#include "ui/editor/chassis_gather.h"
#include "ui/editor/gpu/offscreen_panel.h"
#include "ui/platform/image.h"
#include "ui/editor/editor_size.h"
#include "ui/editor/layout.h"
#include "ui/editor/offscreen_export.h"
#include "ui/editor/param_edit.h"
#include "ui/editor/status_texts.h"
#include "ui/platform/desktop_open.h"
#include "ui/platform/media_clock.h"

namespace varnholt::ui {

using platform::MouseButton;
using platform::Point;
using platform::PointerEvent;
using platform::PointerEventKind;
using platform::Rect;

namespace {

// In design units, so a zoom does not move it: updateSubviewFrames sets this same rectangle at
// every scale.
const Rect kCanvasRect = layout::kGpuCanvas.toRect();

bool inPill(const UiRect& pill, Point p) { return pill.contains(p.x, p.y); }

constexpr const char* kDropInvitation = "Drop a .owkpreset file to load it as a user preset";
constexpr const char* kOnlineManualAddress = "https://orrinwake.example/manual.html";

// Tests the height alone, both edges included, so the whole width of the band counts. Callers have
// dealt with anything lying over the band before they ask.
bool inBand(Point p) { return p.y >= toolbar::kBandY0 && p.y <= toolbar::kBandY1; }

// Reads the shared cache at each call, so a language change reaches the next text built with
// nothing to update here. The clamp turns the stored integer into a language the packs can be
// asked for.
i18n::UiLang currentLang() { return i18n::clampUiLang(plugin::globalUiLanguageCache()); }

// Parameter ids for which beginKnobDragForIdx shows a hint when parameter 0 rounds to 0. The hint
// does not block anything: the drag still starts and edits the parameter.
bool tankOnlyParam(unsigned id) { return id == 4 || id == 5 || id == 23 || id == 28; }

}  // namespace

// The scale is repaired before anything is derived from it, and the frame size comes from that
// repaired scale, so the two agree from the start. No window exists yet; attachToParent creates
// it.
RootView::RootView(const EditorHostCallbacks& callbacks, float initialScale)
    : cb_(callbacks), uiScale_(repairScale(initialScale)) {
  const DesignSize size = designSizeAt(uiScale_);
  frameWidth_ = size.width;
  frameHeight_ = size.height;
  // Must come before setReadyHint, which picks its text by the language in the preferences cache.
  plugin::ensureGlobalUiPrefsLoaded();
  setReadyHint();
  startTime_ = platform::mediaTimeSeconds();
  clock_ = [] { return platform::mediaTimeSeconds(); };
  setupSubviews();
  updateSubviewFrames();
}

// Detaching comes first, while the window and the host callbacks can still be used to end an open
// drag and its edit. The alive flag is shared, so a holder of a copy, such as handlePointer, can
// still read it afterwards.
RootView::~RootView() {
  detachFromParent();
  scrollGroup_.close();
  *alive_ = false;
}

// Wires the sub-views back to this view. The lambdas hold a bare this, so they must not be called
// once the view is gone.
void RootView::setupSubviews() {
  canvas_.setFrame(kCanvasRect);
  canvas_.setMouseHandler([this](const PointerEvent& e, int phase) { handleCanvasMouse(e, phase); });
  HudOverlayView::Callbacks oc;
  oc.onSelectZoomScale = [this](float s) { onSelectZoomScale(s); };
  oc.onToggleHints = [this] { onToggleHints(); };
  oc.onSelectLanguage = [this](int i) { onSelectLanguage(i); };
  oc.onResetAutoLanguage = [this] { onResetAutoLanguage(); };
  oc.onOpenManual = [this] { onOpenManual(); };
  overlay_.setCallbacks(std::move(oc));
  PresetBrowserView::Callbacks bc;
  bc.onSelectPreset = [this](int index, bool close) { onSelectPreset(index, close); };
  bc.onLoadUserPreset = [this](const std::string& path, bool close) { onLoadUserPreset(path, close); };
  bc.onSyncHostAll = [this] { onSyncHostAll(); };
  bc.onCloseBrowser = [this] { onCloseBrowser(); };
  bc.requestRedraw = [this] { requestRedraw(); };
  bc.requestKeyboardFocus = [this] {
    if (window_) window_->requestKeyboardFocus();
  };
  // Looked up on each call rather than stored, because attaching and detaching replace the window.
  bc.clipboard = [this]() -> platform::Clipboard* { return window_ ? &window_->clipboard() : nullptr; };
  browser_.setCallbacks(std::move(bc));
}

void RootView::setReadyHint() { hoverHelpText_ = i18n::packText(currentLang(), i18n::slot::kReadyHint); }

// ---- window membership

bool RootView::attachToParent(platform::RunLoop& loop, std::uintptr_t parent) {
  // A second attach runs the whole detach first, so an open edit is ended and the old timer
  // removed before another window exists.
  if (window_) detachFromParent();
  platform::WindowOptions options;
  options.parent = parent;
  // The logical size stays the design size at every zoom; only the scale changes. At scale 1.5 a
  // point at logical x 100 lies at pixel 150.
  options.logicalSize = {static_cast<double>(kDesignWidth), static_cast<double>(kDesignHeight)};
  options.scale = uiScale_;
  // The host sizes the view through the plug view's fit, never by the parent's size.
  options.followParentSize = false;
  window_ = platform::createWindow(loop, options);
  // A failed creation returns before the loop is stored or a timer added, so there is nothing to
  // undo.
  if (!window_) return false;
  loop_ = &loop;

  platform::WindowCallbacks wc;
  wc.onRedraw = [this] { renderFrame(); };
  wc.onPointer = [this](const PointerEvent& e) { handlePointer(e); };
  wc.onPinch = [this](const platform::PinchEvent& e) { handlePinch(e.magnification); };
  wc.onFocus = [this](bool focused) { handleFocus(focused); };
  wc.onPointerLockLost = [this] { handlePointerLockLost(); };
  wc.onLockedMotion = [this](const platform::LockedMotionEvent& e) { handleLockedMotion(e); };
  wc.onScroll = [this](const platform::ScrollEvent& e) { handleScroll(e); };
  wc.onKey = [this](const platform::KeyEvent& e) { handleKey(e); };
  wc.onText = [this](const std::string& text) { handleText(text); };
  window_->setCallbacks(std::move(wc));

  platform::FileDropCallbacks drop;
  drop.onDragEnter = [this](Point p) { return fileDragEntered(p); };
  // A drag is accepted wherever it moves and whatever it carries; the file itself is checked in
  // fileDropped.
  drop.onDragMove = [](Point) { return true; };
  drop.onDragLeave = [this] { fileDragLeft(); };
  drop.onDrop = [this](const std::vector<std::string>& paths, Point) { return fileDropped(paths); };
  window_->setFileDropCallbacks(std::move(drop));

  window_->show();
  // detachFromParent leaves this object alive, so a later attach reuses it, and its animation
  // keeps counting from the same startTime_.
  if (!canvasVisual_) {
    gpu::CanvasVisualSources sources;
    sources.captureTelemetry = cb_.captureTelemetry;
    sources.readParam = cb_.getPlainParam;
    canvasVisual_ = std::make_unique<gpu::CanvasVisual>(std::move(sources), startTime_);
  }
  canvas_.setPaused(false);
  // About 62 ticks a second. A tick does not draw by itself: frameTick decides whether a frame is
  // needed. The callback holds this, so the handler has to be removed on detach.
  frameTimer_ = loop.addTimer(16, [this] { frameTick(); });
  // Makes the next tick ask for a frame even if the state equals the one last drawn, since that
  // was drawn into an earlier window.
  drawnOnce_ = false;
  requestRedraw();
  return true;
}

// Also runs from the destructor and from a second attach. It copes with a view that was never
// attached, because the window and the loop are tested before use.
void RootView::detachFromParent() {
  // Leaving the window ends any drag, scroll gesture and bow first.
  endActiveDrag();
  scrollGroup_.close();
  if (canvasGesture_ != 0) {
    // Stands in for the release that will no longer arrive through this window, so the gesture
    // handler can finish what the press began.
    canvasGestures_.handle(cb_, kCanvasLeftRelease, {0, 0}, {canvas_.frame().width, canvas_.frame().height}, 0, 0, {});
    canvasGesture_ = 0;
  }
  releasePointerLockIfNeeded();
  // Without this the next window's first press would go to the old target, since handlePointer
  // picks a target only when none is captured.
  captured_ = PressTarget::None;
  captureButton_ = MouseButton::NoButton;
  canvas_.setPaused(true);
  if (loop_ && frameTimer_ != platform::RunLoop::kInvalidHandler) loop_->removeHandler(frameTimer_);
  frameTimer_ = platform::RunLoop::kInvalidHandler;
  window_.reset();
  rootLayer_.reset();
  loop_ = nullptr;
}

std::uintptr_t RootView::nativeWindow() const { return window_ ? window_->nativeHandle() : 0; }

// ---- size

void RootView::applyLogicalSize(int width, int height, bool notifyHost) {
  // The requested size is only a wish. It is turned into one scale, and the frame takes the design
  // size at that scale, so width and height keep their proportion whatever the host or a drag asks
  // for.
  const float scale = fitScaleToSize(width, height);
  const DesignSize size = designSizeAt(scale);
  uiScale_ = scale;
  if (cb_.setUiScale) cb_.setUiScale(scale);
  frameWidth_ = size.width;
  frameHeight_ = size.height;
  if (window_) {
    window_->setScale(scale);
    // Still the design size: the window grows in pixels through setScale alone, and pointer
    // positions stay in design units.
    window_->setLogicalSize({static_cast<double>(kDesignWidth), static_cast<double>(kDesignHeight)});
  }
  updateSubviewFrames();
  requestRedraw();
  // Last: the host may answer by resizing the view again from inside this call.
  if (notifyHost && cb_.requestHostResize) cb_.requestHostResize(size.width, size.height, scale);
}

void RootView::updateSubviewFrames() {
  canvas_.setFrame(kCanvasRect);
  refreshHudOverlay();
  const int preset = cb_.getCurrentPreset ? cb_.getCurrentPreset() : 0;
  browser_.updateScaleLayout(uiScale_, preset, cb_.pluginInstance);
  // An open value field takes its rectangle from the layout again, so the hit test in
  // pressTargetAt and the painted field keep using the same frame.
  if (inlineEditorVisible_ && editingKnobIdx_ >= 0) {
    inlineEditorFrame_ = getRotaryKnobLayout()[static_cast<std::size_t>(editingKnobIdx_)].valueRect.toRect();
    valueEditor_.setFrame(inlineEditorFrame_);
  }
}

// Menu, pinch and corner drag all end in applyLogicalSize with a width and height, so the host
// hears of each in the same way. The scale picked here is turned into a size first and fitted back
// there.
void RootView::onSelectZoomScale(float scale) {
  zoomMenuOpen_ = false;
  const DesignSize size = designSizeAt(repairScale(scale));
  applyLogicalSize(size.width, size.height, true);
  refreshHudOverlay();
  requestRedraw();
}

void RootView::resetZoomFromPill() {
  zoomMenuOpen_ = false;
  applyLogicalSize(kDesignWidth, kDesignHeight, true);
  refreshHudOverlay();
}

void RootView::handlePinch(double magnification) {
  if (!std::isfinite(magnification)) return;
  // The magnification is relative to the current scale: 0.1 at scale 1.5 asks for 1.65, before the
  // repair.
  const float target = repairScale(static_cast<float>((1.0 + magnification) * uiScale_));
  // Changes of 0.004 or less do not resize: from scale 1.0 a magnification of 0.003 is dropped,
  // while 0.01 passes this test. Written as a negation so that a NaN would also return.
  if (!(std::fabs(target - uiScale_) > 0.004f)) return;
  const DesignSize size = designSizeAt(target);
  applyLogicalSize(size.width, size.height, true);
  char text[160];
  // Built after the resize, so it reports the scale and size that were applied, not the ones the
  // pinch asked for.
  std::snprintf(text, sizeof text, "Trackpad Pinch Zoom: %.0f%% (%d × %d) — Right-click zoom pill to reset 100%%",
                static_cast<double>(uiScale_) * 100.0, frameWidth_, frameHeight_);
  hoverHelpText_ = text;
  requestRedraw();
}

// Keeps the start in window pixels, not design units, because each step of the drag changes the
// scale and with it what a design unit measures.
void RootView::beginCornerResize(Point pixel) {
  resizingCorner_ = true;
  resizeStartScreenPt_ = pixel;
  resizeStartW_ = frameWidth_;
  resizeStartH_ = frameHeight_;
}

void RootView::continueCornerResize(Point pixel) {
  if (!resizingCorner_) return;
  // Window pixels grow downwards, so dragging down grows the height.
  const int w = resizeStartW_ + static_cast<int>(std::lround(pixel.x - resizeStartScreenPt_.x));
  // Both sides are worked out from the start of the drag, not from the previous step, so rounding
  // and fitting do not add up. With a start width of 1000, a pointer moved from x 990 to 1040 asks
  // for 1050.
  const int h = resizeStartH_ + static_cast<int>(std::lround(pixel.y - resizeStartScreenPt_.y));
  applyLogicalSize(w, h, true);
}

Point RootView::toWindowPixels(Point logical) const {
  // The window's scale is the view's scale, and its origin stays at the parent's (0, 0).
  return {logical.x * uiScale_, logical.y * uiScale_};
}

// ---- overlay and browser requests

ToolbarMenu RootView::openMenu() const {
  // setOpenMenu leaves at most one of these flags set. Should more than one be set, zoom wins over
  // language and language over help.
  if (zoomMenuOpen_) return ToolbarMenu::Zoom;
  if (langMenuOpen_) return ToolbarMenu::Language;
  if (helpMenuOpen_) return ToolbarMenu::Help;
  return ToolbarMenu::None;
}

void RootView::setOpenMenu(ToolbarMenu menu) {
  zoomMenuOpen_ = menu == ToolbarMenu::Zoom;
  langMenuOpen_ = menu == ToolbarMenu::Language;
  helpMenuOpen_ = menu == ToolbarMenu::Help;
  refreshHudOverlay();
  requestRedraw();
}

// Has to follow changes to the menus, the scale or the hover and drag state, as the overlay is
// told of them here. It does not ask for a frame; callers do that with requestRedraw.
void RootView::refreshHudOverlay() {
  overlay_.refresh(openMenu(), uiScale_);
  refreshHoverCard();
}

void RootView::onToggleHints() {
  // A reference into the shared cache, so the flipped value is already in place when the
  // preferences are saved.
  int32_t& hints = plugin::globalPopoverHintsCache();
  hints = hints != 0 ? 0 : 1;
  plugin::saveGlobalUiPrefsToDisk();
  hoverHelpText_ =
      i18n::packText(currentLang(), hints != 0 ? i18n::slot::kHintsSwitchedOn : i18n::slot::kHintsSwitchedOff);
  refreshHudOverlay();
  requestRedraw();
}

void RootView::onSelectLanguage(int language) {
  plugin::globalUiLanguageCache() = static_cast<int32_t>(i18n::clampUiLang(language));
  // Marks the language as chosen by the user; onResetAutoLanguage clears the mark again. Both
  // store the language before setReadyHint, so the hint appears in the new one.
  plugin::globalUiLanguageExplicitCache() = 1;
  plugin::saveGlobalUiPrefsToDisk();
  langMenuOpen_ = false;
  setReadyHint();
  if (cb_.onUiLanguageChanged) cb_.onUiLanguageChanged();
  refreshHudOverlay();
  requestRedraw();
}

void RootView::onResetAutoLanguage() {
  // The detected language is stored like a chosen one, so currentLang needs no separate case for
  // automatic selection.
  plugin::globalUiLanguageCache() = static_cast<int32_t>(i18n::detectSystemUiLang());
  plugin::globalUiLanguageExplicitCache() = 0;
  plugin::saveGlobalUiPrefsToDisk();
  langMenuOpen_ = false;
  setReadyHint();
  if (cb_.onUiLanguageChanged) cb_.onUiLanguageChanged();
  refreshHudOverlay();
  requestRedraw();
}

void RootView::onOpenManual() {
  helpMenuOpen_ = false;
  refreshHudOverlay();
  requestRedraw();
  openManualPage();
}

// Tries three sources in turn: a copy of the local manual made for the current language, the local
// manual as found when the path of that copy comes back empty, and the online page with the
// language code in its query when there is no local manual.
void RootView::openManualPage() {
  const char* code = i18n::langCode(currentLang());
  const std::filesystem::path found = plugin::resolveLocalUserManualHtmlPath();
  if (!found.empty()) {
    const std::string localized = plugin::materializeLocalizedUserManualHtml(found, code);
    platform::openWithDesktop(localized.empty() ? found.string() : localized);
    return;
  }
  platform::openWithDesktop(std::string(kOnlineManualAddress) + "?lang=" + code);
}

void RootView::onSelectPreset(int index, bool closeAfter) {
  if (cb_.loadPreset) cb_.loadPreset(index);
  if (closeAfter) hideBrowser();
  requestRedraw();
}

void RootView::onLoadUserPreset(const std::string& path, bool closeAfter) {
  // The order of the tests matters: the host is synced only after the file has loaded into the
  // instance. With no instance or a failed load nothing is sent, yet the browser still closes if
  // that was asked.
  if (cb_.pluginInstance && plugin::loadUserPresetFile(*cb_.pluginInstance, path) && cb_.syncAllParamsToHost) {
    cb_.syncAllParamsToHost();
  }
  if (closeAfter) hideBrowser();
  requestRedraw();
}

void RootView::onSyncHostAll() {
  if (cb_.syncAllParamsToHost) cb_.syncAllParamsToHost();
  requestRedraw();
}

void RootView::onCloseBrowser() {
  hideBrowser();
  requestRedraw();
}

void RootView::hideBrowser() {
  // Must come before the keyboard is released, because releaseKeyboardUnlessEditing does nothing
  // while the browser is visible.
  browser_.setVisible(false);
  releaseKeyboardUnlessEditing();
  refreshHudOverlay();
}

void RootView::releaseKeyboardUnlessEditing() {
  // The open browser keeps the keyboard (arrows audition, letters search).
  if (!window_ || inlineEditorVisible_ || browser_.visible()) return;
  window_->releaseKeyboardFocus();
}

void RootView::showBrowser(bool withSaveDrawer) {
  browser_.open(withSaveDrawer, uiScale_, cb_.getCurrentPreset ? cb_.getCurrentPreset() : 0, cb_.pluginInstance);
  refreshHudOverlay();
  requestRedraw();
}

// ---- input

PressTarget RootView::pressTargetAt(Point p) const {
  // The order settles overlaps: the first area that holds the point takes the press. Root gets
  // whatever is left, so a press always finds a target.
  if (inlineEditorVisible_ && inlineEditorFrame_.contains(p)) return PressTarget::ValueField;
  if (browser_.contains(p)) return PressTarget::Browser;
  if (overlay_.hitTest(p)) return PressTarget::Overlay;
  if (canvas_.frame().contains(p)) return PressTarget::Canvas;
  return PressTarget::Root;
}

void RootView::handlePointer(const PointerEvent& e) {
  const std::shared_ptr<bool> alive = alive_;
  switch (e.kind) {
    case PointerEventKind::Down:
      // Only the first press picks a target. If the left button went down on the canvas, a right
      // press made meanwhile goes to the canvas too, wherever the pointer is.
      if (captured_ == PressTarget::None) {
        captured_ = pressTargetAt(e.position);
        captureButton_ = e.button;
      }
      deliverToTarget(captured_, e);
      break;
    case PointerEventKind::Drag:
      if (captured_ != PressTarget::None) deliverToTarget(captured_, e);
      break;
    case PointerEventKind::Up: {
      // Copied because the capture is dropped before the release is delivered. Only the button
      // that began the capture ends it; the release of another button is delivered but leaves the
      // capture in place. A release with no capture is ignored.
      const PressTarget target = captured_;
      if (target == PressTarget::None) break;
      if (e.button == captureButton_) {
        captured_ = PressTarget::None;
        captureButton_ = MouseButton::NoButton;
      }
      deliverToTarget(target, e);
      break;
    }
    case PointerEventKind::Move:
      hoverMove(e.position);
      break;
    case PointerEventKind::Leave:
      if (!*alive) return;
      scrollGroup_.close();
      if (window_) window_->setPointerShape(platform::PointerShape::Arrow);
      hasHoverPoint_ = false;
      hoveredKnobIdx_ = -1;
      refreshHudOverlay();
      requestRedraw();
      break;
    case PointerEventKind::Enter:
      break;
  }
}

void RootView::deliverToTarget(PressTarget target, const PointerEvent& e) {
  switch (target) {
    case PressTarget::ValueField:
      // The field keeps its press: it places the caret, a drag selects.
      if (e.kind == PointerEventKind::Down && e.button == MouseButton::Left) {
        valueEditor_.pointer(e.position, (e.modifiers & platform::kModShift) != 0);
        requestRedraw();
      } else if (e.kind == PointerEventKind::Drag && e.button == MouseButton::Left) {
        valueEditor_.pointer(e.position, true);
        requestRedraw();
      }
      break;
    case PressTarget::Browser:
      browser_.handlePointer(e);
      break;
    case PressTarget::Overlay:
      // The overlay acts on the left press alone. Its drags and releases still belong to it and
      // are dropped here, so nothing beneath a menu receives half a gesture.
      if (e.kind == PointerEventKind::Down && e.button == MouseButton::Left) overlay_.mouseDown(e.position);
      break;
    case PressTarget::Canvas:
      canvas_.forwardMouse(e);
      break;
    case PressTarget::Root:
      if (e.kind == PointerEventKind::Down) {
        if (e.button == MouseButton::Left) rootMouseDown(e);
        if (e.button == MouseButton::Right) rootRightMouseDown(e);
      } else if (e.kind == PointerEventKind::Drag) {
        rootMouseDrag(e);
      } else if (e.kind == PointerEventKind::Up) {
        rootMouseUp(e);
      }
      break;
    case PressTarget::None:
      break;
  }
}

// Works as a ladder in which each open thing uses up the press: a value field is committed, a menu
// closed or switched, the browser closed. Only when none is open does the press reach the resize
// corner, the toolbar, the controls and last the knobs, so clicking away from something never also
// turns a knob.
void RootView::rootMouseDown(const PointerEvent& e) {
  const Point p = e.position;
  if (inlineEditorVisible_) {
    commitInlineNumericEntry();
    return;
  }
  if (openMenu() != ToolbarMenu::None) {
    // Remembered so that the pill of the open menu closes it while another pill switches. With
    // Zoom open, a press on the language pill opens Language, and a press on the zoom pill leaves
    // no menu open.
    const ToolbarMenu was = openMenu();
    ToolbarMenu reopen = ToolbarMenu::None;
    if (inPill(toolbar::kZoomMenu, p) && was != ToolbarMenu::Zoom) reopen = ToolbarMenu::Zoom;
    if (inPill(toolbar::kLangMenu, p) && was != ToolbarMenu::Language) {
      reopen = ToolbarMenu::Language;
    }
    if (inPill(toolbar::kHelpMenu, p) && was != ToolbarMenu::Help) reopen = ToolbarMenu::Help;
    setOpenMenu(reopen);
    return;
  }
  if (browser_.visible()) {
    onCloseBrowser();
    return;
  }
  if (layout::kResizeCorner.contains(p.x, p.y)) {
    beginCornerResize(toWindowPixels(p));
    refreshHudOverlay();
    return;
  }
  if (inBand(p)) {
    toolbarPress(e);
    return;
  }
  if (controlPress(p)) return;
  knobPress(e);
}

void RootView::rootRightMouseDown(const PointerEvent& e) {
  const Point p = e.position;
  // Unlike a left press, a right press commits the field and then carries on, so it can start a
  // knob drag at once.
  if (inlineEditorVisible_) commitInlineNumericEntry();
  if (inBand(p)) {
    toolbarRightPress(p);
    return;
  }
  for (int i = 0; i < kKnobCount; ++i) {
    if (getRotaryKnobLayout()[static_cast<std::size_t>(i)].cellRect.contains(p.x, p.y)) {
      // Anywhere in the knob's cell starts a fine drag. The position is stored after this call
      // because the call clears haveLastDragY_.
      beginKnobDragForIdx(i, true);
      lastDragY_ = p.y;  // an unlocked drag moves from the press
      haveLastDragY_ = true;
      return;
    }
  }
}

void RootView::rootMouseDrag(const PointerEvent& e) {
  if (resizingCorner_) {
    continueCornerResize(toWindowPixels(e.position));
    return;
  }
  // Unlocked knob drags move by the difference of two positions; a locked
  // pointer reports relative motion instead.
  if (activeKnobIdx_ < 0 || pointerLocked_) return;
  // Without an earlier position the event only records one, so the knob does not jump on the first
  // move. From y 200 to y 190 the difference is -10: upward motion is negative.
  if (haveLastDragY_) {
    handleKnobDragEvent(e.position.y - lastDragY_, e.button == MouseButton::Right, e.modifiers);
  }
  lastDragY_ = e.position.y;
  haveLastDragY_ = true;
}

void RootView::rootMouseUp(const PointerEvent&) { endActiveDrag(); }

// Once focus is lost the release may go elsewhere, so the drag and its host edit are ended here.
void RootView::handleFocus(bool focused) {
  if (!focused) endActiveDrag();
}

// Only the flag changes, as the lock is already gone. A knob drag in progress goes on in
// rootMouseDrag, which then uses pointer positions.
void RootView::handlePointerLockLost() { pointerLocked_ = false; }

void RootView::handleCanvasMouse(const PointerEvent& e, int phase) {
  if (inlineEditorVisible_) commitInlineNumericEntry();
  // The zoom menu stays open here.
  if ((helpMenuOpen_ || langMenuOpen_) && phase == kCanvasLeftPress) {
    // The press that closes a menu ends here and does not reach the gesture handler, so closing a
    // menu cannot start a gesture on the canvas.
    helpMenuOpen_ = langMenuOpen_ = false;
    refreshHudOverlay();
    requestRedraw();
    return;
  }
  const Rect frame = canvas_.frame();
  const dsp::MetalVisualTelemetry telemetry = lastTelemetry();
  const PickupPositions pickups{telemetry.pickXL, telemetry.pickYL, telemetry.pickXR, telemetry.pickYR};
  // Parameter 0, rounded, is the mode handed to the gestures; 2 is used when there is no way to
  // read parameters.
  const int mode = static_cast<int>(std::lround(cb_.getPlainParam ? cb_.getPlainParam(0) : 2.0));
  const int before = canvasGesture_;
  canvasGestures_.handle(cb_, phase, {e.position.x - frame.x, e.position.y - frame.y}, {frame.width, frame.height},
                         e.modifiers, mode, pickups);
  // Nonzero while a gesture is open, which is how detachFromParent knows to send a release. The
  // overlay is refreshed only when this value changes, not on each motion.
  canvasGesture_ = static_cast<int>(canvasGestures_.gesture());
  if (canvasGesture_ != before) refreshHudOverlay();
}

void RootView::beginKnobDragForIdx(int knobIndex, bool fineTune) {
  if (knobIndex < 0 || knobIndex >= kKnobCount) return;
  const unsigned id = getRotaryKnobLayout()[static_cast<std::size_t>(knobIndex)].paramId;
  if (cb_.getPlainParam && std::lround(cb_.getPlainParam(0)) == 0 && tankOnlyParam(id)) {
    hoverHelpText_ = status::kTankKnobInCircuitMode.in(currentLang());
  }
  activeKnobIdx_ = knobIndex;
  activeFineTune_ = fineTune;
  accumDragPixelsUp_ = 0.0;
  haveLastDragY_ = false;
  dragStartNorm_ = cb_.getPlainParam ? plugin::plainToNormalized(id, cb_.getPlainParam(id)) : 0.0;
  // Opens the host's edit. endActiveDrag closes it with the id of the same knob index, so
  // activeKnobIdx_ must stay set until then.
  if (cb_.beginEdit) cb_.beginEdit(id);
  // If the lock is refused, the flag stays false and the drag runs on pointer positions instead of
  // relative motion.
  if (!pointerLocked_ && window_) pointerLocked_ = window_->pointerLock().lock();
  refreshHudOverlay();
  requestRedraw();
}

// May be called at any time, and is, from a release, a loss of focus and a detach. The index is
// cleared before endEdit, so a call made again, even from inside that callback, does not end the
// same edit twice.
void RootView::endActiveDrag() {
  resizingCorner_ = false;
  releasePointerLockIfNeeded();
  if (activeKnobIdx_ >= 0) {
    const unsigned id = getRotaryKnobLayout()[static_cast<std::size_t>(activeKnobIdx_)].paramId;
    activeKnobIdx_ = -1;
    activeFineTune_ = false;
    if (cb_.endEdit) cb_.endEdit(id);
    requestRedraw();
  }
  refreshHudOverlay();
}

void RootView::releasePointerLockIfNeeded() {
  if (!pointerLocked_) return;
  pointerLocked_ = false;
  if (window_) window_->pointerLock().unlock();
}

// Opens the field with the current value as text. No host edit begins here; the parameter changes
// only when commitInlineNumericEntry reads the text.
void RootView::showInlineValueEditor(int knobIndex, Rect frame) {
  if (knobIndex < 0 || knobIndex >= kKnobCount) return;
  const KnobWidgetSpec& k = getRotaryKnobLayout()[static_cast<std::size_t>(knobIndex)];
  editingKnobIdx_ = knobIndex;
  inlineEditorFrame_ = frame;
  inlineEditorVisible_ = true;
  valueEditor_.open(knobIndex, valueText(k.paramId, currentPlain(cb_, k.paramId)), frame, k.compact);
  if (window_) window_->requestKeyboardFocus();
  updatePointerShape({hoverLX_, hoverLY_});
  requestRedraw();
}

void RootView::commitInlineNumericEntry() {
  if (!inlineEditorVisible_ || editingKnobIdx_ < 0) return;
  // The id and the text are taken first, because the index is cleared and the field closed before
  // the value is applied.
  const unsigned id = getRotaryKnobLayout()[static_cast<std::size_t>(editingKnobIdx_)].paramId;
  const std::string text = valueEditor_.text();
  // Has to be false before releaseKeyboardUnlessEditing, which keeps the keyboard while a field is
  // showing.
  inlineEditorVisible_ = false;
  editingKnobIdx_ = -1;
  valueEditor_.close();
  releaseKeyboardUnlessEditing();
  updatePointerShape({hoverLX_, hoverLY_});
  // Text that does not read as a value is dropped without a word.
  double plain = 0.0;
  if (plugin::parseTextToPlain(id, text.c_str(), plain)) editParam(cb_, id, plain);
  requestRedraw();
}

// Closes the field in the same order as a commit but never reads the text, so the parameter keeps
// its value.
void RootView::cancelInlineValueEditor() {
  if (!inlineEditorVisible_) return;
  inlineEditorVisible_ = false;
  editingKnobIdx_ = -1;
  valueEditor_.close();
  releaseKeyboardUnlessEditing();
  updatePointerShape({hoverLX_, hoverLY_});
  requestRedraw();
}

// ---- file drops

bool RootView::fileDragEntered(Point) {
  isFileDragOver_ = true;
  hoverHelpText_ = kDropInvitation;
  requestRedraw();
  return true;
}

void RootView::fileDragLeft() {
  isFileDragOver_ = false;
  requestRedraw();
}

bool RootView::fileDropped(const std::vector<std::string>& paths) {
  isFileDragOver_ = false;
  bool accepted = false;
  // Only the first path counts. The result is true only if that file has the right extension and
  // loads; the host is then synced, since the load changed the instance's values.
  if (!paths.empty() && cb_.pluginInstance) {
    const std::filesystem::path file(paths.front());
    // Exactly the lower-case extension: other spellings are other files.
    if (file.extension().native() == plugin::kUserPresetExtension &&
        plugin::loadUserPresetFile(*cb_.pluginInstance, file)) {
      if (cb_.syncAllParamsToHost) cb_.syncAllParamsToHost();
      hoverHelpText_ = "✓ Loaded User Preset: " + file.stem().string();
      accepted = true;
    }
  }
  requestRedraw();
  return accepted;
}

// ---- drawing

void RootView::paint(platform::Canvas2D& canvas) { paint(canvas, uiScale_); }

// Draws back to front: chassis, browser, value field. Menus and hover cards are not part of this
// layer; renderFrame gives them their own.
void RootView::paint(platform::Canvas2D& canvas, double pixelScale) {
  painter_.paint(canvas, chassisInputs(), pixelScale);
  if (browser_.visible()) browser_.paint(canvas, pixelScale);
  valueEditor_.paint(canvas);
}

// Both paint and gatherDrawnState build on this, so the picture and the key that decides about a
// new frame come from the same inputs.
editor::ChassisInputs RootView::chassisInputs() const {
  editor::ChassisInputs in;
  if (cb_.getPlainParam) in.getPlainParam = [get = cb_.getPlainParam](std::uint32_t id) { return get(id); };
  editor::gatherInstanceInputs(in, cb_.pluginInstance, cb_.getCurrentPreset ? cb_.getCurrentPreset() : 0);
  if (canvasVisual_) {
    // The panel's copy of this frame's telemetry.
    editor::gatherTelemetryInputs(in, canvasVisual_->telemetry());
  } else if (cb_.captureTelemetry) {
    dsp::MetalVisualTelemetry telemetry{};
    cb_.captureTelemetry(telemetry);
    editor::gatherTelemetryInputs(in, telemetry);
  }
  in.hintsOn = plugin::globalPopoverHintsCache() == 1;
  in.hoveredKnob = hoveredKnobIdx_;
  in.activeKnob = activeKnobIdx_;
  in.zoomMenuOpen = zoomMenuOpen_;
  in.langMenuOpen = langMenuOpen_;
  in.helpMenuOpen = helpMenuOpen_;
  in.fileDragOver = isFileDragOver_;
  in.guideText = hoverHelpText_;
  in.uiScale = uiScale_;
  in.language = currentLang();
  return in;
}

gpu::GPUUniformsV1CPU RootView::offscreenPanelUniforms(double nowSeconds, bool showcase) {
  if (canvasVisual_) return canvasVisual_->offscreenUniforms(nowSeconds, showcase, exportAnimationTime_);
  // Never attached: a fresh copy, as a new panel would have it.
  dsp::MetalVisualTelemetry telemetry = dsp::makeInitialTelemetry();
  if (cb_.captureTelemetry) cb_.captureTelemetry(telemetry);
  // The time is counted from the view's start unless an export time is set: with a start at 100 s
  // and now at 103 s it is 3 s.
  return gpu::freshOffscreenUniforms(telemetry, cb_.getPlainParam,
                                     exportAnimationTime_.value_or(nowSeconds - startTime_), showcase);
}

void RootView::drawLiveComposite(platform::Canvas2D& canvas) {
  // A fresh panel frame drawn into the chassis, at the view's scale.
  editor::ChassisInputs in = chassisInputs();
  // Rendered for this call instead of taking the image the window is showing, so it also works
  // without a window.
  in.canvasSnapshot = gpu::renderPanelImageOffscreen(offscreenPanelUniforms(platform::mediaTimeSeconds(), false));
  painter_.paint(canvas, in, uiScale_);
}

bool RootView::exportOffscreenRetinaPng(const std::string& path) {
  if (path.empty()) return false;
  isOffscreenShowcase_ = true;
  const gpu::GPUUniformsV1CPU block = offscreenPanelUniforms(platform::mediaTimeSeconds(), true);
  editor::ChassisInputs in = chassisInputs();
  isOffscreenShowcase_ = false;
  // Without a GPU there is no panel picture and the backdrop shows in its place.
  in.canvasSnapshot = gpu::renderPanelImageOffscreen(block);
  return editor::exportOffscreenRetinaPng(painter_, in, path);
}

// The revision changes the gathered state, so the next tick asks for a frame too. Without a window
// only the count goes up.
void RootView::requestRedraw() {
  ++revision_;
  if (window_) window_->requestRedraw();
}

// What frameTick compares to decide about a frame: parameter values, the revision, the canvas
// image's generation and the chassis key. A drawn state covered by none of these needs a call to
// requestRedraw when it changes.
RootView::DrawnState RootView::gatherDrawnState() const {
  DrawnState s;
  if (cb_.getPlainParam) {
    for (unsigned id = 0; id < s.params.size(); ++id) s.params[id] = cb_.getPlainParam(id);
  }
  s.revision = revision_;
  s.canvasGeneration = canvas_.imageGeneration();
  s.chassisKey = editor::chassisRedrawKey(chassisInputs(), uiScale_);
  return s;
}

void RootView::frameTick() {
  scrollGroup_.idle(now());
  if (!window_) return;
  if (canvasVisual_) {
    const auto* before = canvasVisual_->renderer().current();
    // Read before the tick, which may replace the current image; 0 stands for no image yet. The
    // canvas is handed the image only when the serial has moved.
    const std::uint64_t serial = before ? before->serial : 0;
    // Viewable, not just mapped: a host hiding its own window pauses the panel too.
    const bool visible = !canvas_.paused() && window_->isViewable();
    canvasVisual_->tick(platform::mediaTimeSeconds(), window_->scale(), visible);
    const auto* now = canvasVisual_->renderer().current();
    if (now && now->serial != serial) canvas_.setSharedImage(canvasVisual_->image());
  }
  // Parameter values are read afresh every tick: host automation shows on the
  // next frame, and an unchanged picture is not drawn again.
  if (!drawnOnce_ || !(gatherDrawnState() == lastDrawn_)) window_->requestRedraw();
}

namespace {
// CPU time of the calling thread, so time spent waiting is not counted. Only the difference of two
// readings on one thread has a meaning. 2 s and 500,000,000 ns give 2.5.
double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

bool RootView::renderFrame() {
  if (!window_) return false;
  const double cpuBefore = threadCpuSeconds();
  const platform::PixelSize pixels = window_->pixelSize();
  const double scale = window_->scale();
  // The layer is kept between frames and made anew only when the pixel size or the scale differs,
  // or after a detach dropped it.
  if (!rootLayer_ || rootLayer_->pixelSize().width != pixels.width ||
      rootLayer_->pixelSize().height != pixels.height || rootLayer_->pixelScale() != scale) {
    rootLayer_ = platform::createOffscreenCanvas(pixels, scale);
  }
  // Returns before lastDrawn_ is updated, so a failure here is not recorded as a drawn frame.
  if (!rootLayer_) return false;
  paint(*rootLayer_);
  platform::Frame frame;
  frame.root = rootLayer_.get();
  frame.gpuImage = canvas_.image();
  frame.gpuRect = canvas_.frame();
  // The overlay layer exists only while a menu or a card shows.
  if (overlay_.hasContent()) {
    if (!overlayLayer_ || overlayLayer_->pixelSize().width != pixels.width ||
        overlayLayer_->pixelSize().height != pixels.height || overlayLayer_->pixelScale() != scale) {
      overlayLayer_ = platform::createOffscreenCanvas(pixels, scale);
    }
    if (overlayLayer_) {
      // The layer is reused, so the menu or card of the previous frame would show through without
      // this clear to transparent.
      overlayLayer_->clear({0, 0, 0, 0});
      overlay_.paint(*overlayLayer_);
      frame.overlays.push_back(overlayLayer_.get());
    }
  }
  const bool shown = window_->present(frame);
  // The 2-D frame counts into the canvas's frame budget.
  if (canvasVisual_) canvasVisual_->reportGuiFrameCost(threadCpuSeconds() - cpuBefore);
  lastDrawn_ = gatherDrawnState();
  drawnOnce_ = true;
  if (shown) ++framesPresented_;
  return shown;
}

}  // namespace varnholt::ui
