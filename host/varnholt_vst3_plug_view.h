// The editor view a host embeds: size negotiation in the editor's size rule,
// the X11 child window inside the host's parent, the host's run loop, and the
// editor callbacks that also report edits, programs, latency and size to the
// host.
// Threads: the host's main (GUI) thread only.
#pragma once

#include <atomic>
#include <memory>

#include "host/vst3_host_run_loop.h"
#include "pluginterfaces/gui/iplugview.h"
#include "ui/editor/editor_host_callbacks.h"

namespace varnholt::ui {
class VarnholtEditor;
}

namespace varnholt::host {

class VarnholtVst3Component;

class VarnholtVst3PlugView final : public Steinberg::IPlugView {
 public:
  // Takes a reference to the component; the size follows the instance's scale.
  explicit VarnholtVst3PlugView(VarnholtVst3Component* component);
  VarnholtVst3PlugView(const VarnholtVst3PlugView&) = delete;
  VarnholtVst3PlugView& operator=(const VarnholtVst3PlugView&) = delete;

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPlugView
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  Steinberg::tresult PLUGIN_API onWheel(float) override { return Steinberg::kResultFalse; }
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultTrue; }
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // The editor's callbacks: the instance's defaults with the six that also
  // talk to the host replaced.
  ui::EditorHostCallbacks makeEditorCallbacks();
  ui::VarnholtEditor* editor() { return editor_; }

 private:
  ~VarnholtVst3PlugView();
  void destroyEditor();
  // The component tells the host of a changed latency, once.
  void restartIfLatencyChanged();
  void requestHostResize(int width, int height);

  std::atomic<Steinberg::uint32> refCount_{1};
  VarnholtVst3Component* component_;
  Steinberg::IPlugFrame* frame_ = nullptr;  // no reference held
  ui::VarnholtEditor* editor_ = nullptr;
  int width_ = 1080;
  int height_ = 720;
  bool resizing_ = false;
  std::unique_ptr<Vst3HostRunLoop> runLoop_;
};

}  // namespace varnholt::host
