// The one record through which the editor reads and changes the plug-in. The
// plug view fills it with makeDefaultCallbacks and replaces the slots that
// also talk to the host. Every slot may be empty and is tested before use.
// Threads: every slot is called on the editor's (host GUI) thread.
#pragma once

#include <functional>

#include "dsp/engine/metal_visual_telemetry.h"

namespace varnholt::plugin {
class VarnholtPluginInstance;
}

namespace varnholt::ui {

// Positions given to onPluck, onBow, onFingerDamp and onMovePickups are
// fractions of the tank picture, x to the right, y downwards.
struct EditorHostCallbacks {
  plugin::VarnholtPluginInstance* pluginInstance = nullptr;  // not owned
  std::function<double(unsigned id)> getPlainParam;
  std::function<void(unsigned id)> beginEdit;
  std::function<void(unsigned id, double plain)> setPlainParam;
  std::function<void(unsigned id)> endEdit;
  std::function<void()> syncAllParamsToHost;
  std::function<int()> getCurrentPreset;
  std::function<void(int index)> loadPreset;
  std::function<float()> getUiScale;
  std::function<void(float scale)> setUiScale;
  std::function<void(int width, int height, float scale)> requestHostResize;
  std::function<void(dsp::MetalVisualTelemetry& out)> captureTelemetry;
  std::function<void(double x, double y, double strength)> onPluck;
  std::function<void(bool active, double x, double y)> onBow;
  std::function<void(bool active, double x, double y)> onFingerDamp;
  std::function<void(double xL, double yL, double xR, double yR)> onMovePickups;
  std::function<void()> onSpringCrash;
  std::function<void()> onUiLanguageChanged;
};

// Slots bound straight to the instance, which must outlive every copy.
// syncAllParamsToHost, requestHostResize and onUiLanguageChanged stay empty.
EditorHostCallbacks makeDefaultCallbacks(plugin::VarnholtPluginInstance& instance);

}  // namespace varnholt::ui
