/*
 * Builds the editor's callback record around one plug-in instance. The slots that reach the
 * instance capture the same raw pointer, so copies of the record act on one instance and none of
 * them keeps it alive. An edit runs as beginEdit, any number of setPlainParam calls, then endEdit.
 */
#include "ui/editor/editor_host_callbacks.h"

#include <algorithm>

#include "plugin/varnholt_plugin_instance.h"

namespace varnholt::ui {

namespace {
constexpr float kSpringCrashStrength = 1.15f;
}

EditorHostCallbacks makeDefaultCallbacks(plugin::VarnholtPluginInstance& instance) {
  plugin::VarnholtPluginInstance* p = &instance;
  EditorHostCallbacks cb;
  cb.pluginInstance = p;
  cb.getPlainParam = [p](unsigned id) { return p->getPlainParam(id); };
  // The undo snapshot has to come before the edit's first setPlainParam, or it would already hold
  // the changed value. The id plays no part.
  cb.beginEdit = [p](unsigned) { p->pushUndoSnapshot(); };
  cb.setPlainParam = [p](unsigned id, double plain) { p->storePlainValue(id, plain); };
  // Bound to a function that does nothing, since the undo step was already pushed in beginEdit.
  cb.endEdit = [](unsigned) {};
  cb.getCurrentPreset = [p] {
    // Clamped so that callers get an index within the factory slots even if the stored number lies
    // outside them.
    return std::clamp<int>(p->activeFactoryPreset.load(), 0, plugin::VarnholtPluginInstance::kFactoryPresetSlots - 1);
  };
  cb.loadPreset = [p](int index) { p->loadPreset(index, true); };
  cb.getUiScale = [p] { return p->getUiScale(); };
  cb.setUiScale = [p](float scale) { p->setUiScale(scale); };
  cb.captureTelemetry = [p](dsp::MetalVisualTelemetry& out) {
    // The picture follows the pickups the editor posted last, before the audio thread applies them.
    const plugin::GestureMailbox& g = p->gestures;
    // Four separate relaxed loads, passed on in the order xL, yL, xR, yR; they are not read as one
    // atomic set.
    const float pickups[4] = {g.xL.load(std::memory_order_relaxed), g.yL.load(std::memory_order_relaxed),
                              g.xR.load(std::memory_order_relaxed), g.yR.load(std::memory_order_relaxed)};
    p->engine.captureTelemetry(out, pickups);
  };
  cb.onPluck = [p](double x, double y, double strength) { p->postPluck(x, y, strength); };
  cb.onBow = [p](bool active, double x, double y) { p->postBow(active, x, y); };
  cb.onFingerDamp = [p](bool active, double x, double y) { p->postFingerDamp(active, x, y); };
  cb.onMovePickups = [p](double xL, double yL, double xR, double yR) { p->setPickupPositions(xL, yL, xR, yR); };
  cb.onSpringCrash = [p] { p->postSpringCrash(kSpringCrashStrength); };
  return cb;
}

}  // namespace varnholt::ui
